# Benchmarks of the broadcast module: a self-timed Windows console program
# that loads the real Tovrel.dll and broadcasts to 1,000 simulated groups in
# both send modes (Google Benchmark is not built for mingw here), run under
# Wine by bench/run.sh --wine.
if(TOVREL_WIN32)
  add_executable(bench_broadcast bench_broadcast.cpp)
  target_link_libraries(bench_broadcast PRIVATE psapi)
  add_dependencies(bench_broadcast Tovrel)
endif()
