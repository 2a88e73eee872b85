# Native tests of the json module.
tovrel_add_unit_test(json_test
  SOURCES json_access_test.cpp json_edits_test.cpp json_model_test.cpp json_parser_test.cpp
          json_text_test.cpp
  LIBS tovrel_json)
