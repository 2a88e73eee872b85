# Native tests of the hostapi module.
tovrel_add_unit_test(hostapi_test
  SOURCES hostapi_test.cpp
  LIBS tovrel_hostapi)
