// The plug-in's INI files in its data folder, with every section and key.
#pragma once

namespace tovrel {

// config.ini: the send mode and the Markdown template ID.
inline constexpr const char* kConfigFile = "config.ini";
inline constexpr const char* kTemplateSection = "模版ID";
inline constexpr const char* kTemplateKey = "ID";
inline constexpr const char* kSendModeSection = "发送模式";
inline constexpr const char* kSendModeKey = "发送模式";
inline constexpr const char* kSendModePlainText = "纯文本";
inline constexpr const char* kSendModeMarkdown = "Markdown";

// 主人.ini: the bound master and the pending verification code.
inline constexpr const char* kMasterFile = "主人.ini";
inline constexpr const char* kMasterSection = "主人";
inline constexpr const char* kMasterKey = "主人";
inline constexpr const char* kCodeSection = "验证码";
inline constexpr const char* kCodeKey = "验证码";

}  // namespace tovrel
