#include "commands/binding/ini_value_rule.h"

#include "commands/text_rules.h"
#include "platform/codepage.h"

namespace tovrel {
namespace {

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
  if (IsProfileWhiteSpace(value.front()) || IsProfileWhiteSpace(value.back())) return false;
  if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) return false;
  return IsAscii(value) || WideToGbk(GbkToWide(value)) == value;
}

}  // namespace tovrel
