# Windows tests of the json module, run under Wine.
tovrel_add_wine_test(json_sort_test
  SOURCES json_sort_test.cpp
  LIBS tovrel_json)

# The native unit tests of the json module, built for 32-bit Windows: the
# scan and text paths without the vector unit, and the system's code page
# conversion.
tovrel_add_wine_test(json_unit_test
  SOURCES ../unit/json_access_test.cpp ../unit/json_edits_test.cpp ../unit/json_kernels_test.cpp ../unit/json_model_test.cpp
          ../unit/json_numbers_test.cpp ../unit/json_parser_test.cpp ../unit/json_text_test.cpp
          ../unit/json_threads_test.cpp
  LIBS tovrel_json tovrel_jsoncheck)
target_include_directories(json_unit_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
