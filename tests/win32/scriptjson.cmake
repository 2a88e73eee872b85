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
