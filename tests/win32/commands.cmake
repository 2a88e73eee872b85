# Windows tests of the commands module, run under Wine: dispatch and master
# binding with the real DLL loaded into the test program, which acts as the
# substitute host. The program runs from a folder of its own, so the plug-in's
# data folder (beside the host program) is not shared with other tests.
tovrel_add_wine_test(commands_test
  SOURCES commands_test.cpp
  LIBS tovrel_commands tovrel_host_core tovrel_win32_test_support)
add_dependencies(commands_test Tovrel)
set_target_properties(commands_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/commands)

# Strict JSON for the broadcast tests: the header-only parser of another
# library (nlohmann-json3-dev), reached through a folder of its own so that
# no other native header can shadow the cross compiler's.
set(broadcast_json_include ${CMAKE_CURRENT_BINARY_DIR}/broadcast_json_include)
file(MAKE_DIRECTORY ${broadcast_json_include})
file(CREATE_LINK /usr/include/nlohmann ${broadcast_json_include}/nlohmann SYMBOLIC)
add_library(tovrel_broadcast_test_support STATIC broadcast_support.cpp)
target_include_directories(tovrel_broadcast_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${broadcast_json_include})
target_link_libraries(tovrel_broadcast_test_support PUBLIC tovrel_win32_test_support tovrel_host_core GTest::gtest)

# The broadcasts, the template reply and the count end to end with the real
# DLL, and the jobs watched with the commands linked in. A folder of its own,
# as for commands_test.
tovrel_add_wine_test(broadcast_test
  SOURCES broadcast_test.cpp
  LIBS tovrel_commands tovrel_broadcast_test_support)
add_dependencies(broadcast_test Tovrel)
set_target_properties(broadcast_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/broadcast)

# Workers outliving the DLL's unload, and the platform's pauses, message wait
# and detached threads. A folder of its own.
tovrel_add_wine_test(broadcast_lifetime_test
  SOURCES broadcast_lifetime_test.cpp
  LIBS tovrel_platform tovrel_broadcast_test_support)
add_dependencies(broadcast_lifetime_test Tovrel)
set_target_properties(broadcast_lifetime_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/lifetime)

# Broadcasts under the master's control end to end with the real DLL: stop,
# status, retries that end, the worker limit, the delivery report. A folder of
# its own. The long run of many workers under a rate limit is an entry of its
# own, and the rate-limit tests run once more with the script control
# disabled in the prefix.
tovrel_add_wine_test(broadcast_control_test
  SOURCES broadcast_control_test.cpp load_support.cpp
  LIBS tovrel_commands tovrel_scriptjson tovrel_broadcast_test_support psapi
  ARGS --gtest_filter=-*ManyWorkers*)
add_dependencies(broadcast_control_test Tovrel)
set_target_properties(broadcast_control_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/control)
add_test(NAME broadcast_control_test_many_workers
         COMMAND broadcast_control_test --gtest_filter=*ManyWorkers*)
add_test(NAME broadcast_control_test_no_script_control
         COMMAND broadcast_control_test --gtest_filter=*AlwaysRateLimits*:*MixedRun*:*ScriptControl*)
# The three share the program's folder, and so its data folder: one at a time.
set_tests_properties(broadcast_control_test PROPERTIES RESOURCE_LOCK broadcast_control_data)
set_tests_properties(broadcast_control_test_many_workers broadcast_control_test_no_script_control PROPERTIES
  FIXTURES_REQUIRED wine TIMEOUT 600 LABELS wine RESOURCE_LOCK broadcast_control_data
  FAIL_REGULAR_EXPRESSION "${TOVREL_WINE_CRASH}"
  ENVIRONMENT "TOVREL_DLL=$<TARGET_FILE:Tovrel>;TOVREL_HOST=$<TARGET_FILE:tovrel-host>")
set_property(TEST broadcast_control_test_no_script_control APPEND PROPERTY ENVIRONMENT
  "TOVREL_WINEDLLOVERRIDES=msscript.ocx=d;TOVREL_EXPECT_NO_SCRIPT_CONTROL=1")

# Broadcasts against the substitute host's token-bucket platform in both send
# modes: deliveries, waste, workers and time against the floor measured in
# the same run. A folder of its own.
tovrel_add_wine_test(broadcast_pace_test
  SOURCES broadcast_pace_test.cpp load_support.cpp
  LIBS tovrel_platform tovrel_broadcast_test_support psapi)
add_dependencies(broadcast_pace_test Tovrel)
set_target_properties(broadcast_pace_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/pace)

# "继续群发" and "撤回群发" end to end with the real DLL, and a host process
# killed halfway through a broadcast and started again. A folder of its own.
tovrel_add_wine_test(resume_recall_test
  SOURCES resume_recall_test.cpp
  LIBS tovrel_broadcast_test_support)
add_dependencies(resume_recall_test Tovrel tovrel-host)
set_target_properties(resume_recall_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/resume)

# "定时群发" end to end with the real DLL: a schedule across an unload and a
# fresh load, one whose time passed while unloaded, a damaged schedule file.
# A folder of its own.
tovrel_add_wine_test(timed_test
  SOURCES timed_test.cpp
  LIBS tovrel_broadcast_test_support)
add_dependencies(timed_test Tovrel)
set_target_properties(timed_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/timed)

# The archive of broadcasts end to end with the real DLL: Disable and Uninit
# on a command's way in, a folder written by version 1.2 (fixtures/), a
# broadcast pasted twice, two stopped together, refusals. A folder of its own.
tovrel_add_wine_test(archive_test
  SOURCES archive_test.cpp
  LIBS tovrel_broadcast_test_support)
add_dependencies(archive_test Tovrel)
set_target_properties(archive_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/archive)
set_property(TEST archive_test APPEND PROPERTY ENVIRONMENT "TOVREL_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
