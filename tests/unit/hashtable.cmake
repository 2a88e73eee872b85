# Native tests of the hashtable module.
tovrel_add_unit_test(hashtable_test
  SOURCES hashtable_test.cpp hashtable_block_test.cpp
  LIBS tovrel_hashtable)

# Allocation failures swept call by call, through the same budget as the
# json module's (operator new replaced, malloc and realloc wrapped by the
# linker).
tovrel_add_unit_test(hashtable_faults_test
  SOURCES hashtable_faults_test.cpp json_alloc_budget.cpp
  LIBS tovrel_hashtable)
target_link_options(hashtable_faults_test PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc)
