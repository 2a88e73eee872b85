# Benchmarks of the json module.
