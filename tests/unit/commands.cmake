# Native tests of the commands module: its portable parts (text rules,
# verification codes, the cached-group list). Master binding and dispatch need
# INI files and the system's key derivation: their tests run under Wine.
tovrel_add_unit_test(commands_test
  SOURCES commands_test.cpp
  LIBS tovrel_commands)
