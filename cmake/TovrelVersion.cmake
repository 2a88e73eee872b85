# The plug-in's version, read from the one place it is written
# (src/plugin/version.h): TOVREL_VERSION is "<major>.<minor>".
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../src/plugin/version.h _tovrel_version_lines
     REGEX "^#define TOVREL_VERSION_(MAJOR|MINOR) [0-9]+$")
foreach(_line IN LISTS _tovrel_version_lines)
  string(REGEX MATCH "(MAJOR|MINOR) ([0-9]+)" _ "${_line}")
  set(_tovrel_version_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
if(NOT DEFINED _tovrel_version_MAJOR OR NOT DEFINED _tovrel_version_MINOR)
  message(FATAL_ERROR "src/plugin/version.h: TOVREL_VERSION_MAJOR and TOVREL_VERSION_MINOR not found")
endif()
set(TOVREL_VERSION ${_tovrel_version_MAJOR}.${_tovrel_version_MINOR})
