/*
 * Maps between stored mode text and SendMode by exact, case-sensitive comparison, so "markdown"
 * parses as plain text and counts as unknown.
 */
#include "commands/send_mode.h"

namespace tovrel {

SendMode ParseSendMode(std::string_view text) {
  return text == kMarkdownModeText ? SendMode::kMarkdown : SendMode::kPlainText;
}

const char* SendModeText(SendMode mode) { return mode == SendMode::kMarkdown ? kMarkdownModeText : kPlainTextModeText; }

bool IsKnownSendModeText(std::string_view text) {
  return text.empty() || text == kPlainTextModeText || text == kMarkdownModeText;
}

}  // namespace tovrel
