# Helpers that declare the project's test programs in one line each.
#
#   tovrel_add_unit_test(<name> SOURCES <files...> LIBS <targets...>)
#       A native GoogleTest program; each test case becomes a CTest entry,
#       ended after TOVREL_UNIT_TEST_TIMEOUT seconds.
#   tovrel_add_wine_test(<name> SOURCES <files...> LIBS <targets...> [DISPLAY])
#       A Windows GoogleTest program run under Wine as one CTest entry (a Wine
#       process start costs about a second). DISPLAY runs it under its own Xvfb.
#   tovrel_wine_path(<var> <unix path>)
#       The path as a Windows program under Wine sees it (Z:\...).

set(TOVREL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
# A native test case lasts well under a second (a few under ASan); one that
# hangs or spins is ended long before it could exhaust the machine.
set(TOVREL_UNIT_TEST_TIMEOUT 60 CACHE STRING "Seconds a native test case may run")

function(tovrel_enable_googletest)
  if(TARGET gtest)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${TOVREL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own sources do not build warning-free with our flags, and its
  # <chrono> does not build with a GBK execution charset (the "µs" suffix has no
  # GBK form): it keeps UTF-8 literals, which none of our code sees.
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -w -fexec-charset=UTF-8)
    endif()
  endforeach()
endfunction()

function(tovrel_wine_path out path)
  string(REPLACE "/" "\\" p "${path}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()

if(TOVREL_WIN32)
  set(TOVREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(TOVREL_WINE_RUN ${PROJECT_SOURCE_DIR}/tools/wine/run.sh)
  # Every Windows executable that CTest runs goes through Wine with our prefix.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVREL_WINE_RUN};${TOVREL_WINE_PREFIX} CACHE STRING "" FORCE)
endif()

include(GoogleTest)

function(tovrel_add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  tovrel_enable_googletest()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Tests that read the shared corpus take TOVREL_CORPUS from the caller's
  # environment (and fail when it names no such folder), or look beside the
  # source tree themselves.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${TOVREL_UNIT_TEST_TIMEOUT})
endfunction()

# What Wine prints when a program crashes ("wine: Unhandled page fault on
# ...", "wine: Unhandled exception 0x...").
set(TOVREL_WINE_CRASH "wine: Unhandled|Unhandled exception:")

function(tovrel_add_wine_test name)
  cmake_parse_arguments(T "DISPLAY" "TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  tovrel_enable_googletest()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(T_DISPLAY)
    add_test(NAME ${name}
             COMMAND ${TOVREL_WINE_RUN} --display ${TOVREL_WINE_PREFIX} $<TARGET_FILE:${name}> ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  # A Windows program that crashes under Wine can still end with status 0
  # (the debugger Wine starts ends it), its remaining tests never run: what
  # Wine prints then fails the test.
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${T_TIMEOUT} LABELS wine
    FAIL_REGULAR_EXPRESSION "${TOVREL_WINE_CRASH}"
    ENVIRONMENT "TOVREL_DLL=$<TARGET_FILE:Tovrel>;TOVREL_HOST=$<TARGET_FILE:tovrel-host>")
  target_compile_definitions(${name} PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# One persistent wineserver for the whole test run: started before the first
# Windows test, stopped after the last.
function(tovrel_add_wine_fixture)
  add_test(NAME wine_start COMMAND ${TOVREL_WINE_RUN} --start ${TOVREL_WINE_PREFIX})
  add_test(NAME wine_stop COMMAND ${TOVREL_WINE_RUN} --stop ${TOVREL_WINE_PREFIX})
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 LABELS wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120 LABELS wine)
endfunction()
