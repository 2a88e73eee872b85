// The plug-in's version, written here and nowhere else.
//
// GetPluginVersion returns TOVREL_VERSION_TEXT; the version resource
// (version.rc) carries the same numbers and text; CMake and the release script
// (tools/package.sh) read the two numbers from this file. Plain macros, so
// that the resource compiler can read them too.
#pragma once

#define TOVREL_VERSION_MAJOR 1
#define TOVREL_VERSION_MINOR 3

#define TOVREL_VERSION_STRINGIZE_(x) #x
#define TOVREL_VERSION_STRINGIZE(x) TOVREL_VERSION_STRINGIZE_(x)
// "1.3": the text the host shows for the plug-in.
#define TOVREL_VERSION_TEXT \
  TOVREL_VERSION_STRINGIZE(TOVREL_VERSION_MAJOR) "." TOVREL_VERSION_STRINGIZE(TOVREL_VERSION_MINOR)
