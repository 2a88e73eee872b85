# Benchmarks of the broadcast module.
