# Windows tests of the hashtable module and the configuration dictionary, run
# under Wine: one program.
tovrel_add_wine_test(config_dictionary_test
  SOURCES config_dictionary_test.cpp hashtable_win32_test.cpp
  LIBS tovrel_plugin tovrel_win32_test_support)
