# Windows tests of the scriptjson module, run under Wine on the real engine.
tovrel_add_wine_test(scriptjson_test
  SOURCES scriptjson_test.cpp
  LIBS tovrel_scriptjson)

# Hostile replies, the JSON check, and a missing engine.
tovrel_add_wine_test(scriptjson_safety_test
  SOURCES scriptjson_safety_test.cpp
  LIBS tovrel_scriptjson)

# Several threads at once, and COM initialisations balanced per thread.
tovrel_add_wine_test(scriptjson_threads_test
  SOURCES scriptjson_threads_test.cpp
  LIBS tovrel_scriptjson)

# The plug-in's reply reader held against the engine's verdicts on a table of
# replies shared with the native tests.
tovrel_add_wine_test(send_reply_parity_test
  SOURCES send_reply_parity_test.cpp
  LIBS tovrel_scriptjson tovrel_commands)
target_include_directories(send_reply_parity_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/cases)
