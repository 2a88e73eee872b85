# Windows tests of the commands module, run under Wine: dispatch and master
# binding with the real DLL loaded into the test program, which acts as the
# substitute host. The program runs from a folder of its own, so the plug-in's
# data folder (beside the host program) is not shared with other tests.
tovrel_add_wine_test(commands_test
  SOURCES commands_test.cpp
  LIBS tovrel_commands tovrel_host_core tovrel_win32_test_support)
add_dependencies(commands_test Tovrel)
set_target_properties(commands_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/commands)
