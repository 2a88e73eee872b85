# Benchmarks of the json module, beside peer libraries (test-only
# dependencies, header-only: rapidjson-dev, and natively nlohmann-json3-dev),
# with the heap counted by the allocation counter. Natively on Google
# Benchmark; in the Windows build a twin that times itself, with RapidJSON
# built as the DLL is (the same compiler and flags), run under Wine.
if(NOT TOVREL_WIN32)
  add_executable(bench_json bench_json.cpp json_peers.cpp json_corpus.cpp heap_policy_posix.cpp alloc_counter.cpp)
  target_link_libraries(bench_json PRIVATE tovrel_json benchmark::benchmark)
  target_compile_definitions(bench_json PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TOVREL_BENCH_NLOHMANN)
else()
  # RapidJSON's headers from the Debian package, through a folder that holds
  # them alone: the cross build must see nothing else of the machine's
  # /usr/include.
  set(TOVREL_RAPIDJSON_HEADERS /usr/include/rapidjson CACHE PATH "RapidJSON's header folder")
  set(peer_include ${CMAKE_CURRENT_BINARY_DIR}/peer-include)
  file(MAKE_DIRECTORY ${peer_include})
  file(CREATE_LINK ${TOVREL_RAPIDJSON_HEADERS} ${peer_include}/rapidjson SYMBOLIC)
  add_executable(bench_json bench_json_win32.cpp json_peers.cpp json_corpus.cpp heap_policy_windows.cpp
                            alloc_counter.cpp)
  target_include_directories(bench_json SYSTEM PRIVATE ${peer_include})
  target_link_libraries(bench_json PRIVATE tovrel_json)
  target_compile_definitions(bench_json PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_options(bench_json PRIVATE -Wl,--wrap=malloc,--wrap=free,--wrap=calloc,--wrap=realloc)
endif()

# The peers' code (json_peers.cpp) starts its functions at 64 bytes and its
# loops at 32: otherwise RapidJSON's hot loops land wherever the code linked
# before them happens to end (the cold parts of every object come first), and
# its number parse moved by 15 % with a change in the size of this library,
# shifting the ratios of a benchmark that measures the peer in the same program.
set_source_files_properties(json_peers.cpp PROPERTIES COMPILE_OPTIONS "-falign-functions=64;-falign-loops=32")

# The member operations' costs as objects grow (a program of its own, no
# Google Benchmark, built in both builds; bench/run.sh runs it).
add_executable(bench_json_costs bench_json_costs.cpp)
target_link_libraries(bench_json_costs PRIVATE tovrel_json)
