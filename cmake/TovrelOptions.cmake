# Compiler settings common to every target of the project.

# Narrow literals are GBK in both builds; the sources themselves stay UTF-8.
# Under C++20 the standard <chrono> header does not compile this way (its "µs"
# has no GBK form): code of ours uses the platform layer's clocks instead.
# clang knows no execution charset but UTF-8: the clang (fuzz) build keeps UTF-8
# literals, which is why only modules whose literals are ASCII are fuzzed.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-finput-charset=UTF-8)
else()
  add_compile_options(-finput-charset=UTF-8 -fexec-charset=GBK)
endif()
# Warnings are errors on the project's own code in every build; GoogleTest's
# sources are built with warnings off (cmake/TovrelTesting.cmake), and other
# libraries' headers come in as system headers.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Werror)

if(TOVREL_WIN32)
  # Only system DLLs at run time: the C and C++ runtimes and winpthreads are linked in.
  # The oldest Windows supported is 7 SP1 / Server 2008 R2 (6.1): the headers
  # declare nothing newer, and the PE headers say 6.1. Functions newer than that
  # are looked up at run time; tests/win32/windows_floor.txt lists those that
  # the DLL must not import.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++
                   -Wl,--major-os-version,6 -Wl,--minor-os-version,1
                   -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,1)

  # The same sources give the same bytes wherever the tree and the build folder
  # are: paths in file names and debug information are relative to the source
  # tree (the build folder's are "."; the later map wins where both match), the
  # PE headers carry no link time, and the build ID, a hash of the linked
  # image, ties the DLL to its separate debug file (tools/package.sh).
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
  add_link_options(-Wl,--no-insert-timestamp -Wl,--build-id)
endif()

if(TOVREL_SANITIZE AND NOT TOVREL_WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Thread sanitizer builds (native only): the tests of code that other threads
# use at the same time run here (tools/test.sh, stage tsan).
if(TOVREL_TSAN AND NOT TOVREL_WIN32)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(TOVREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOVREL_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
