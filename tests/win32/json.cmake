# Windows tests of the json module, run under Wine.
tovrel_add_wine_test(json_sort_test
  SOURCES json_sort_test.cpp
  LIBS tovrel_json)
