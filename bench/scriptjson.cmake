# Benchmarks of the scriptjson module.
