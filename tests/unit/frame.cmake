# Native tests of the plug-in frame's portable part.
tovrel_add_unit_test(frame_test
  SOURCES ensure_folder_test.cpp plugin_state_test.cpp
  LIBS tovrel_frame tovrel_native_fakes)
