# Fuzz targets of the json module.
tovrel_add_fuzz_target(fuzz_json fuzz_json.cpp tovrel_json tovrel_jsoncheck)
tovrel_add_fuzz_target(fuzz_json_gbk fuzz_json_gbk.cpp tovrel_json)
