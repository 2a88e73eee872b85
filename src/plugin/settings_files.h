// The plug-in's INI files in its data folder, with every section and key.
#pragma once

#include "commands/binding/master_file.h"

namespace tovrel {

// config.ini: the send mode (its texts: commands/send_mode.h), the Markdown
// template ID, and the broadcasts' limits ([群发] and its keys:
// kLimitSettings, commands/broadcast_limits.h).
inline constexpr const char* kConfigFile = "config.ini";
inline constexpr const char* kTemplateSection = "模版ID";
inline constexpr const char* kTemplateKey = "ID";
inline constexpr const char* kSendModeSection = "发送模式";
inline constexpr const char* kSendModeKey = "发送模式";

// 主人.ini belongs to the master-binding command: commands/binding/master_file.h.

}  // namespace tovrel
