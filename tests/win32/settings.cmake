# Windows tests of the settings module, run under Wine.

# The settings window on a real display (a private Xvfb), driven with real
# mouse and keyboard input. The program gets a folder of its own so that its
# run directory (and so its plug-in data folder) is not shared with other
# tests running at the same time; its screenshots are kept as artefacts.
tovrel_add_wine_test(settings_window_test
  SOURCES settings_window_test.cpp settings_driver.cpp
  LIBS tovrel_plugin tovrel_win32_test_support
  DISPLAY TIMEOUT 300)
add_dependencies(settings_window_test Tovrel)
set_target_properties(settings_window_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/settings)
set_property(TEST settings_window_test APPEND PROPERTY ENVIRONMENT "TOVREL_ARTEFACTS=${CMAKE_BINARY_DIR}/artefacts")
