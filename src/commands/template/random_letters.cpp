#include "commands/template/random_letters.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/random.h"

namespace tovrel {
namespace {

constexpr std::int32_t kLargestHigh = 2147483647;

// The fallback generator's state, mixed with the clock at every draw.
std::atomic<std::uint32_t> g_fallback{0x9E3779B9u};

std::uint32_t RandomWord() {
  std::uint32_t word = 0;
  if (FillRandomBytes(&word, sizeof word)) return word;
  const auto tick = static_cast<std::uint32_t>(MonotonicMicroseconds());
  const std::uint32_t state = g_fallback.fetch_add(0x6D2B79F5u) ^ tick;
  std::uint32_t z = state * 214013u + 2531011u;
  z ^= z >> 15;
  z *= 0x2C1B3C6Du;
  return z ^ (z >> 12);
}

}  // namespace

std::int32_t RandomInRange(std::int32_t low, std::int32_t high) {
  if (high == 0) high = kLargestHigh;
  const std::uint32_t span = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low) + 1u;
  if (span == 0) return static_cast<std::int32_t>(RandomWord());  // the whole 32-bit range
  // Draws at or above the largest multiple of span are redrawn, so every
  // value of the range is equally likely.
  const std::uint32_t limit = 0u - (0u - span) % span;  // 2^32 - (2^32 mod span), 0 for 2^32
  std::uint32_t word;
  do {
    word = RandomWord();
  } while (limit != 0 && word >= limit);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + word % span);
}

std::string RandomLetters(std::int32_t count, LetterCase mode) {
  std::string letters;
  if (count <= 0) return letters;
  letters.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    bool lower = mode == LetterCase::kLower;
    if (mode != LetterCase::kLower && mode != LetterCase::kUpper) lower = RandomInRange(0, 1) == 1;
    letters.push_back(static_cast<char>(lower ? RandomInRange(97, 122) : RandomInRange(65, 90)));
  }
  return letters;
}

}  // namespace tovrel
