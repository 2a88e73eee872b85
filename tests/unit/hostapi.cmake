# Native tests of the hostapi module.
tovrel_add_unit_test(hostapi_test
  SOURCES hostapi_test.cpp
  LIBS tovrel_hostapi)
target_include_directories(hostapi_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/cases)
