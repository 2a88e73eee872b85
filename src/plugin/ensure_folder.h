// EnsureFolder: creates every missing directory level of a path.
#pragma once

#include <string>
#include <vector>

namespace tovrel {

// The directories that EnsureFolder asks the system to create for a GBK path,
// in order. '/' counts as '\'. The first backslash creates nothing (it follows
// a drive letter), every later one creates the prefix before it, and the end of
// the path creates the whole path once more (a trailing backslash included). A
// path of at most two characters gives nothing.
std::vector<std::u16string> EnsureFolderRequests(const std::string& path);

// Creates the directories of EnsureFolderRequests; failures are ignored.
void EnsureFolder(const std::string& path);

}  // namespace tovrel
