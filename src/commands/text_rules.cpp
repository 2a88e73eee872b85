#include "commands/text_rules.h"

namespace tovrel {
namespace {

constexpr unsigned char kFirstLeadByte = 0x81;
constexpr unsigned char kLastLeadByte = 0xFE;
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

}  // namespace

std::size_t GbkCharacterLength(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= kFirstLeadByte && byte <= kLastLeadByte && at + 1 < text.size() ? 2 : 1;
}

bool StartsWith(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && text.compare(0, word.size(), word) == 0;
}

std::size_t FindAtBoundary(std::string_view text, std::string_view what) {
  if (what.empty()) return std::string_view::npos;
  for (std::size_t at = 0; at + what.size() <= text.size(); at += GbkCharacterLength(text, at)) {
    if (text.compare(at, what.size(), what) == 0) return at;
  }
  return std::string_view::npos;
}

std::string ReplaceFirst(std::string_view text, std::string_view what, std::string_view with) {
  const std::size_t at = FindAtBoundary(text, what);
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() - what.size() + with.size());
  out.append(text.substr(0, at)).append(with).append(text.substr(at + what.size()));
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  for (;;) {
    const std::size_t at = FindAtBoundary(text, what);
    if (at == std::string_view::npos) break;
    out.append(text.substr(0, at)).append(with);
    text.remove_prefix(at + what.size());
  }
  out.append(text);
  return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (;;) {
    const std::size_t at = FindAtBoundary(text, separator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  if (!text.empty()) parts.emplace_back(text);
  return parts;
}

std::string RemoveSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = GbkCharacterLength(text, at);
    const std::string_view character = text.substr(at, n);
    if (character != " " && character != kFullWidthSpace) out.append(character);
    at += n;
  }
  return out;
}

}  // namespace tovrel
