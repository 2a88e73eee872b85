# Native tests of the hashtable module.
tovrel_add_unit_test(hashtable_test
  SOURCES hashtable_test.cpp hashtable_block_test.cpp
  LIBS tovrel_hashtable)
