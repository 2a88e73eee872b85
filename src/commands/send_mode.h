// The send mode of the broadcasts, as config.ini keeps it.
//
// [发送模式] 发送模式 holds "纯文本" or "Markdown". "Markdown" sends the
// Markdown template message with its keyboard from worker threads; anything
// else, a missing or empty value included, sends plain text from the calling
// thread, which is also what the settings window shows for it. Every reader
// of the setting (Enable, the settings window, the broadcasts) goes through
// ParseSendMode, so they cannot disagree.
//
// Thread-safe: constants and pure functions.
#pragma once

#include <string_view>

namespace tovrel {

enum class SendMode { kPlainText, kMarkdown };

inline constexpr const char* kPlainTextModeText = "纯文本";
inline constexpr const char* kMarkdownModeText = "Markdown";

SendMode ParseSendMode(std::string_view text);

// The text config.ini stores for the mode.
const char* SendModeText(SendMode mode);

// True for the texts a user or the settings window writes: "纯文本",
// "Markdown" and the empty text (no setting yet). Enable reports any other.
bool IsKnownSendModeText(std::string_view text);

}  // namespace tovrel
