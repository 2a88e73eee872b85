# Native tests of the commands module: its portable parts (text rules,
# verification codes, the cached-group list, command fields, keyboards, jobs,
# the friend-file scan). Master binding, dispatch and the broadcasts themselves
# need INI files, the system's key derivation and the script engine: their
# tests run under Wine.
tovrel_add_unit_test(commands_test
  SOURCES commands_test.cpp
  LIBS tovrel_commands)

# Keyboards are also read back by a strict JSON parser of another library
# (header-only, a test-only dependency: nlohmann-json3-dev).
tovrel_add_unit_test(commands_broadcast_test
  SOURCES commands_broadcast_test.cpp
  LIBS tovrel_commands)
# The reply table that the Windows tests also hold against the script engine.
target_include_directories(commands_broadcast_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/cases)

# The broadcasts' runs, retries, reports, worker limit, stop and status on a
# fake host of native functions.
tovrel_add_unit_test(commands_run_test
  SOURCES commands_run_test.cpp fake_host.cpp
  LIBS tovrel_commands)

# The guards of master binding: the sender IDs the master file keeps, and the
# limit of checked codes per sender.
tovrel_add_unit_test(commands_binding_test
  SOURCES commands_binding_test.cpp
  LIBS tovrel_commands)
