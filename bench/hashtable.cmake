# Benchmarks of the hashtable module.
