#include "commands/ini_value_rule.h"

#include "platform/codepage.h"

namespace tovrel {
namespace {

// The bytes the profile functions strip from both ends of a value.
bool IsStrippedAtEnds(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A'; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool IsStorableIniValue(std::string_view value) {
  if (value.size() > kIniValueMaxBytes) return false;
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  if (value.empty()) return true;
  if (IsStrippedAtEnds(value.front()) || IsStrippedAtEnds(value.back())) return false;
  if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) return false;
  // No trail byte of a GBK character is below 0x40, so the byte tests above
  // see the same ends as the profile functions, which look at characters.
  return IsAscii(value) || WideToGbk(GbkToWide(value)) == value;
}

}  // namespace tovrel
