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
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(TOVREL_WIN32)
  # Only system DLLs at run time: the C and C++ runtimes and winpthreads are linked in.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(TOVREL_SANITIZE AND NOT TOVREL_WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TOVREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOVREL_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
