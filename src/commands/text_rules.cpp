#include "commands/text_rules.h"

namespace tovrel {
namespace {

constexpr unsigned char kFirstLeadByte = 0x81;
constexpr unsigned char kLastLeadByte = 0xFE;
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
// Full-width digits, plus and minus: A3 followed by the ASCII byte + 0x80.
constexpr unsigned char kFullWidthLead = 0xA3;

// Takes the second byte after the lead 0xA3: 0xB0 to 0xB9 are the digits, 0xAB is plus and 0xAD is
// minus.
bool IsFullWidthDigitOrSign(unsigned char trail) {
  return (trail >= 0xB0 && trail <= 0xB9) || trail == 0xAB || trail == 0xAD;
}

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::size_t GbkCharacterLength(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // A lead byte that ends the text counts as one byte, so a walk never steps past the end and
  // substr never asks for a missing trail byte.
  return byte >= kFirstLeadByte && byte <= kLastLeadByte && at + 1 < text.size() ? 2 : 1;
}

bool StartsWith(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && text.compare(0, word.size(), word) == 0;
}

std::size_t FindAtBoundary(std::string_view text, std::string_view what) {
  // ReplaceAll and SplitText rely on this: a match of length zero would remove nothing from their
  // text and they would loop forever.
  if (what.empty()) return std::string_view::npos;
  // For the bytes B0 A1 A1 B0 and the pattern A1 A1, the indexes tried are 0 and 2, so the pair at
  // index 1, which belongs to two characters, is not reported. The bound is written as a sum
  // because text.size() - what.size() would wrap around for a pattern longer than the text.
  for (std::size_t at = 0; at + what.size() <= text.size(); at += GbkCharacterLength(text, at)) {
    if (text.compare(at, what.size(), what) == 0) return at;
  }
  return std::string_view::npos;
}

std::string ReplaceFirst(std::string_view text, std::string_view what, std::string_view with) {
  const std::size_t at = FindAtBoundary(text, what);
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  // The subtraction cannot wrap: a match was found, so text is at least as long as what.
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
    // The scan goes on behind the match and never looks at the inserted text, so a replacement
    // that contains the pattern is not replaced again. Replacing "aa" by "b" in "aaa" gives "ba".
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
  // "a::b::" split at "::" gives "a" and "b", while "::" alone gives one empty part.
  if (!text.empty()) parts.emplace_back(text);
  return parts;
}

std::int32_t TextToInteger(std::string_view text) {
  // Full-width forms to ASCII first, at character boundaries.
  std::string ascii;
  ascii.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = GbkCharacterLength(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    if (n == 2 && lead == kFullWidthLead && IsFullWidthDigitOrSign(static_cast<unsigned char>(text[at + 1]))) {
      // Full-width five is A3 B5, and 0xB5 - 0x80 is 0x35, the ASCII '5'.
      ascii.push_back(static_cast<char>(static_cast<unsigned char>(text[at + 1]) - 0x80));
    } else {
      ascii.append(text.substr(at, n));
    }
    at += n;
  }
  std::size_t at = 0;
  while (at < ascii.size() && IsAsciiSpace(ascii[at])) ++at;
  bool negative = false;
  // One sign at most is consumed, so "+-5" stops at the minus and gives 0.
  if (at < ascii.size() && (ascii[at] == '+' || ascii[at] == '-')) negative = ascii[at++] == '-';
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;  // |INT32_MIN|
  std::int64_t magnitude = 0;
  for (; at < ascii.size() && ascii[at] >= '0' && ascii[at] <= '9'; ++at) {
    // Once the limit is reached, further digits are passed over without being added. The largest
    // value multiplied is 2^31 - 1, so the product fits easily in 64 bits however long the number
    // is.
    if (magnitude < kLimit) magnitude = magnitude * 10 + (ascii[at] - '0');
  }
  // The negative side reaches one further than the positive: "-2147483648" is returned exactly,
  // "2147483648" becomes 2147483647.
  if (negative) return static_cast<std::int32_t>(-(magnitude < kLimit ? magnitude : kLimit));
  return static_cast<std::int32_t>(magnitude < kLimit - 1 ? magnitude : kLimit - 1);
}

std::string EscapeJsonText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = GbkCharacterLength(text, at);
    const char c = text[at];
    if (n == 2) {
      out.append(text.substr(at, 2));
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out.push_back('\\');
      switch (c) {
        case '\b': out.push_back('b'); break;
        case '\f': out.push_back('f'); break;
        case '\n': out.push_back('n'); break;
        case '\r': out.push_back('r'); break;
        case '\t': out.push_back('t'); break;
        default:
          out.append("u00");
          out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
          out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
      }
    } else {
      out.push_back(c);
    }
    at += n;
  }
  return out;
}

bool IsProfileWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A'; }

std::string_view TrimProfileWhiteSpace(std::string_view text) {
  while (!text.empty() && IsProfileWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsProfileWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string RemoveSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = GbkCharacterLength(text, at);
    const std::string_view character = text.substr(at, n);
    // Whole characters are compared, so an A1 that ends one character and an A1 that begins the
    // next are not taken for a full-width space.
    if (character != " " && character != kFullWidthSpace) out.append(character);
    at += n;
  }
  return out;
}

bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at > text.size() || count > text.size() - at) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace tovrel
