# Benchmarks of the broadcast module: self-timed Windows console programs
# that load the real Tovrel.dll and broadcast to 1,000 simulated groups in
# both send modes (Google Benchmark is not built for mingw here), run under
# Wine by bench/run.sh --wine: bench_broadcast against a host that answers at
# once, bench_pace against the substitute host's token-bucket platform.
if(TOVREL_WIN32)
  add_executable(bench_broadcast bench_broadcast.cpp bench_process.cpp import_counter.cpp)
  target_link_libraries(bench_broadcast PRIVATE psapi)
  add_dependencies(bench_broadcast Tovrel)
endif()

if(TOVREL_WIN32)
  add_executable(bench_pace bench_pace.cpp bench_process.cpp)
  target_link_libraries(bench_pace PRIVATE tovrel_host_core tovrel_platform)
  add_dependencies(bench_pace Tovrel)
endif()
