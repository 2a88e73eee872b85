# Native tests of the json module.
tovrel_add_unit_test(json_test
  SOURCES json_access_test.cpp json_costs_test.cpp json_edits_test.cpp json_kernels_test.cpp json_model_test.cpp
          json_parser_test.cpp json_numbers_test.cpp json_text_test.cpp json_threads_test.cpp
  LIBS tovrel_json tovrel_jsoncheck)

# The public JSON parsing test suite, read back by a strict parser of another
# library (a test-only dependency).
tovrel_add_unit_test(json_suite_test
  SOURCES json_suite_test.cpp
  LIBS tovrel_json)

# Allocation failures swept call by call: the program's allocations go
# through a budget (operator new replaced, malloc and realloc wrapped by the
# linker).
tovrel_add_unit_test(json_faults_test
  SOURCES json_faults_test.cpp json_alloc_budget.cpp
  LIBS tovrel_json tovrel_jsoncheck)
target_link_options(json_faults_test PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc)
