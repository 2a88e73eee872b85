# The load and fault suite, run under Wine: the real DLL in this process as
# the substitute host drives it, under many threads at once, through cycles
# (with the process's handles, threads and memory measured), faulty host
# replies and API tables, big lists and texts, a data folder that cannot be
# written, and unloads in the middle of broadcasts. One program, one Wine
# start. The short form here is bounded (about three minutes on two cores);
# the long form (TOVREL_LOAD_LONG=1) runs from tools/load.sh --long. A folder
# of its own, so the plug-in's data folder beside it is not shared.
tovrel_add_wine_test(load_test
  SOURCES load_cycles_test.cpp load_faults_test.cpp load_lists_test.cpp load_mixed_test.cpp load_unload_test.cpp
          load_support.cpp
  LIBS tovrel_commands tovrel_broadcast_test_support psapi
  TIMEOUT 420)
add_dependencies(load_test Tovrel)
set_target_properties(load_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/load)
