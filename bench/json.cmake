# Benchmarks of the json module, beside two peer libraries (test-only
# dependencies, header-only: rapidjson-dev, nlohmann-json3-dev).
if(NOT TOVREL_WIN32)
  add_executable(bench_json bench_json.cpp)
  target_link_libraries(bench_json PRIVATE tovrel_json benchmark::benchmark)
  target_compile_definitions(bench_json PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
