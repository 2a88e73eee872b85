# Windows tests of the scriptjson module, run under Wine on the real engine.
tovrel_add_wine_test(scriptjson_test
  SOURCES scriptjson_test.cpp
  LIBS tovrel_scriptjson)
