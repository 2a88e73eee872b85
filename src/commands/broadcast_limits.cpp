/*
 * Reads a setting digit by digit and falls back at the first misfit, signs and spaces included.
 */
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

}  // namespace tovrel
