// Files, folders and the host program's location.
//
// Paths are GBK texts (the ANSI code page of the host's users) unless the name
// says otherwise; wide paths are UTF-16. Thread-safe: no shared state.
#pragma once

#include <optional>
#include <string>

namespace tovrel {

// The directory of the executable file of the running process, without a
// trailing backslash (the full main-module file name up to its last backslash).
std::string RunDirectory();

// Creates one directory; failures (it exists, no rights, bad name) are ignored.
void MakeDirectoryWide(const std::u16string& path);

// True when something exists at the path.
bool PathExistsOnDisk(const std::string& path);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Sets the file's attributes to exactly "hidden", replacing the others.
bool SetHiddenAttributeOnly(const std::string& path);

}  // namespace tovrel
