# Windows tests of the plug-in frame, run under Wine.
tovrel_add_wine_test(exports_test
  SOURCES exports_test.cpp
  LIBS tovrel_win32_test_support version)
add_dependencies(exports_test Tovrel)
# The version the DLL must carry comes from the one header that states it.
target_include_directories(exports_test PRIVATE ${PROJECT_SOURCE_DIR}/src/plugin)

# The README's first command runs this scenario; here it must at least finish.
add_test(NAME host_default_scenario COMMAND tovrel-host $<TARGET_FILE:Tovrel>)
set_tests_properties(host_default_scenario PROPERTIES FIXTURES_REQUIRED wine LABELS wine TIMEOUT 120
                     PASS_REGULAR_EXPRESSION "unloaded" FAIL_REGULAR_EXPRESSION "${TOVREL_WINE_CRASH}")

# The interactive host fed through a pipe whose lines end at LF, CR and CR LF:
# each ends a line, so /group 10002 (ended by CR LF) holds before the count,
# and the two chat lines reach the plug-in as two messages (m1, m2). (What
# the plug-in answers, and where the host's output of a message handled on
# a thread of its own lands beside the next prompt, is not what this checks.)
add_test(NAME host_input_line_ends
         COMMAND sh -c "printf '/user 20001\\n你好\\r/group 10002\\r\\n取缓存全部群\\n/quit\\n' | \"$@\"" sh
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tovrel-host> --interactive $<TARGET_FILE:Tovrel>)
set_tests_properties(host_input_line_ends PROPERTIES FIXTURES_REQUIRED wine LABELS wine TIMEOUT 120
                     PASS_REGULAR_EXPRESSION "\\[group 10002\\] 20001>(.|\n)*onGroupMsg -> 0 \\(m2\\)(.|\n)*unloaded"
                     FAIL_REGULAR_EXPRESSION "${TOVREL_WINE_CRASH}")

tovrel_add_wine_test(enable_test
  SOURCES enable_test.cpp
  LIBS tovrel_plugin tovrel_win32_test_support)
