# Benchmarks of the hashtable module.
if(NOT TOVREL_WIN32)
  add_executable(bench_hashtable bench_hashtable.cpp)
  target_link_libraries(bench_hashtable PRIVATE tovrel_hashtable benchmark::benchmark)
endif()
