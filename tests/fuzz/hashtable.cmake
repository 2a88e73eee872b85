# Fuzz targets of the hashtable module.
tovrel_add_fuzz_target(fuzz_hashtable_load fuzz_hashtable_load.cpp tovrel_hashtable)
