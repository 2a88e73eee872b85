// Where plug-ins keep their files: the folder 插件数据 in the host program's
// directory holds one folder per plug-in, named after it (this plug-in's
// Tovrel, the sibling plug-in's Ombrisk).
#pragma once

namespace tovrel {

inline constexpr const char* kPluginDataFolder = "插件数据";

}  // namespace tovrel
