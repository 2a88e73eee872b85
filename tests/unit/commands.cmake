# Native tests of the commands module. The commands reach the host, INI files
# and the key derivation through their context, so everything but the real
# Win32 behaviour (private-profile files, BCrypt, threads that pin the DLL,
# the substitute host end to end) is tested here, under ASan, UBSan and
# valgrind too; the Windows tests keep the end-to-end runs and the real files.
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
  SOURCES commands_run_test.cpp
  LIBS tovrel_commands tovrel_native_fakes)

# The one pace of the bot's sends: the rule of its interval and the pacer's
# turns, on the fake clock against platforms that limit.
tovrel_add_unit_test(commands_pace_test
  SOURCES commands_pace_test.cpp
  LIBS tovrel_commands tovrel_native_fakes)

# The guards of master binding: the sender IDs the master file keeps, and the
# limit of checked codes per sender.
tovrel_add_unit_test(commands_binding_test
  SOURCES commands_binding_test.cpp
  LIBS tovrel_commands)

# Dispatch by the command tables and master binding, on the fake host with INI
# files in memory and a stand-in key derivation.
tovrel_add_unit_test(commands_dispatch_test
  SOURCES commands_dispatch_test.cpp
  LIBS tovrel_commands tovrel_native_fakes)

# Finishing and taking back broadcasts ("继续群发", "撤回群发"): their job
# files and reports, on the fake host and clock.
tovrel_add_unit_test(commands_resume_test
  SOURCES commands_resume_test.cpp
  LIBS tovrel_commands tovrel_native_fakes)

# The archive of broadcasts: which is the last, what a broadcast that could
# not keep its records refuses, recalls read back, lost rows, refusals, one
# broadcast of a kind at a time, the door that Disable closes.
tovrel_add_unit_test(commands_archive_test
  SOURCES commands_archive_test.cpp
  LIBS tovrel_commands tovrel_native_fakes)
