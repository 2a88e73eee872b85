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

# The DLL uses SSE2 only in the JSON library's vector kernel, which it calls
# only on a processor that has the unit: nothing else can meet an old one.
# The DLL's code is read as it is; no Wine is needed.
find_program(TOVREL_PYTHON python3 REQUIRED)
add_test(NAME json_vector_unit
         COMMAND ${TOVREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/json_vector_unit_test.py ${CMAKE_OBJDUMP}
                 $<TARGET_FILE:Tovrel>)
set_tests_properties(json_vector_unit PROPERTIES TIMEOUT 120)
