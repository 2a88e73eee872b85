// The plug-in's INI files in its data folder, with every section and key.
#pragma once

#include "commands/master_file.h"

namespace tovrel {

// config.ini: the send mode and the Markdown template ID.
inline constexpr const char* kConfigFile = "config.ini";
inline constexpr const char* kTemplateSection = "模版ID";
inline constexpr const char* kTemplateKey = "ID";
inline constexpr const char* kSendModeSection = "发送模式";
inline constexpr const char* kSendModeKey = "发送模式";
inline constexpr const char* kSendModePlainText = "纯文本";
inline constexpr const char* kSendModeMarkdown = "Markdown";

// 主人.ini belongs to the master-binding command: commands/master_file.h.

}  // namespace tovrel
