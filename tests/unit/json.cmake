# Native tests of the json module.
tovrel_add_unit_test(json_test
  SOURCES json_access_test.cpp json_edits_test.cpp json_model_test.cpp json_parser_test.cpp
          json_text_test.cpp
  LIBS tovrel_json)

# The public JSON parsing test suite, read back by a strict parser of another
# library (a test-only dependency).
tovrel_add_unit_test(json_suite_test
  SOURCES json_suite_test.cpp
  LIBS tovrel_json)
