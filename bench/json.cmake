# Benchmarks of the json module, beside two peer libraries (test-only
# dependencies, header-only: rapidjson-dev, nlohmann-json3-dev), with the
# heap counted by the allocation counter. In the Windows build, the memory
# this library takes to parse the same files, run under Wine (the linker
# wraps the C runtime's allocator for the counter).
if(NOT TOVREL_WIN32)
  add_executable(bench_json bench_json.cpp alloc_counter.cpp)
  target_link_libraries(bench_json PRIVATE tovrel_json benchmark::benchmark)
  target_compile_definitions(bench_json PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
else()
  add_executable(bench_json_memory bench_json_memory.cpp alloc_counter.cpp)
  target_link_libraries(bench_json_memory PRIVATE tovrel_json)
  target_compile_definitions(bench_json_memory PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_options(bench_json_memory PRIVATE -Wl,--wrap=malloc,--wrap=free,--wrap=calloc,--wrap=realloc)
endif()
