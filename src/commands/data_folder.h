// Where plug-ins keep their files: the folder 插件数据 in the host program's
// directory holds one folder per plug-in, named after it (this plug-in's
// Tovrel, the sibling plug-in's Ombrisk).
//
// The plug-in's own data folder is known from Init on. Before it, no file of
// the folder may be touched: a bare file name would name a file in whatever
// the current directory is (the system folder, for a host started as a
// service). DataFilePath is the one guard every reader and writer uses.
#pragma once

#include <string>
#include <string_view>

namespace tovrel {

inline constexpr const char* kPluginDataFolder = "插件数据";

// folder + name, or empty when there is no data folder yet (folder empty).
inline std::string DataFilePath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return {};
  std::string path(folder);
  path.append(name);
  return path;
}

}  // namespace tovrel
