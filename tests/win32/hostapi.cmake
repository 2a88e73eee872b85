# Windows tests of the hostapi module, run under Wine: HostApi against the
# substitute host's stdcall functions, and the real DLL given bad tables and
# texts. The program runs from a folder of its own, so the plug-in's data
# folder (beside the host program) is not shared with other tests.
tovrel_add_wine_test(hostapi_test
  SOURCES hostapi_test.cpp
  LIBS tovrel_hostapi tovrel_host_core tovrel_win32_test_support)
add_dependencies(hostapi_test Tovrel)
set_target_properties(hostapi_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/hostapi)
target_include_directories(hostapi_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/cases)
