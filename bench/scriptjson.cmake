# Benchmarks of the scriptjson module: a self-timed Windows console program
# (Google Benchmark is not built for mingw here), run under Wine by
# bench/run.sh --wine.
if(TOVREL_WIN32)
  add_executable(bench_scriptjson bench_scriptjson.cpp)
  target_link_libraries(bench_scriptjson PRIVATE tovrel_scriptjson tovrel_json)
endif()
