# Fuzz targets of the scriptjson module: its portable JSON check against a
# reference parser (nlohmann-json3-dev, header-only, test-only).
tovrel_add_fuzz_target(fuzz_json_check fuzz_json_check.cpp tovrel_jsoncheck)
