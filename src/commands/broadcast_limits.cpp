#include "commands/broadcast_limits.h"

namespace tovrel {

std::uint32_t PositiveSetting(std::string_view text, std::uint32_t fallback) {
  if (text.empty()) return fallback;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow.
    if (value > 0x7FFFFFFF) return fallback;
  }
  return value == 0 ? fallback : static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> WholeNumberIn(std::string_view text, LimitRange range) {
  constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
  auto trimmed = [&](std::string_view t) {
    for (;;) {
      if (!t.empty() && (t.front() == ' ' || t.front() == '\t')) {
        t.remove_prefix(1);
      } else if (t.substr(0, 2) == kFullWidthSpace) {
        t.remove_prefix(2);
      } else if (!t.empty() && (t.back() == ' ' || t.back() == '\t')) {
        t.remove_suffix(1);
      } else if (t.size() >= 2 && t.substr(t.size() - 2) == kFullWidthSpace) {
        t.remove_suffix(2);
      } else {
        return t;
      }
    }
  };
  const std::string_view digits = trimmed(text);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int digit = -1;
    if (digits[i] >= '0' && digits[i] <= '9') {
      digit = digits[i] - '0';
    } else if (digits[i] == '\xA3' && i + 1 < digits.size() && digits[i + 1] >= '\xB0' && digits[i + 1] <= '\xB9') {
      digit = digits[++i] - '\xB0';  // a full-width digit, GBK A3B0 to A3B9
    }
    if (digit < 0) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit);
    if (value > range.most) return std::nullopt;
  }
  if (value < range.least) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace tovrel
