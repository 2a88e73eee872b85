# The oldest Windows the DLL supports, 7 SP1 / Server 2008 R2: it imports
# nothing those versions lack (windows_floor.txt) and its PE headers say 6.1.
# The DLL's file is read as it is; no Wine is needed.
find_program(TOVREL_PYTHON python3 REQUIRED)
add_test(NAME windows_floor
         COMMAND ${TOVREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows_floor_test.py
                 ${CMAKE_CURRENT_SOURCE_DIR}/windows_floor.txt $<TARGET_FILE:Tovrel>)
set_tests_properties(windows_floor PROPERTIES TIMEOUT 60)
