// A number literal of the plain shapes that parsing meets most (an optional
// sign, at most 19 digits with at most one point, such as -65.613616999999977
// or 007), kept in 64 bits and a 16-bit shape instead of as characters:
// every digit as one integer, and how many come before and after the point
// and which of sign and point the literal has. Number-heavy texts are mostly
// such literals.
//
// Thread contract: pure values and functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovrel::detail {

// "00" to "99", two characters each, for writing digits two at a time.
struct DigitPairs {
  char pair[200] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      pair[2 * i] = static_cast<char>('0' + i / 10);
      pair[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs;

struct PackedNumber {
  std::uint64_t digits = 0;
  // Digits before the point (5 bits), after it (5 bits), and flags.
  std::uint16_t shape = 0;
  static constexpr std::uint16_t kIntMask = 0x1F;
  static constexpr int kPlacesShift = 5;
  static constexpr std::uint16_t kPoint = 1u << 10, kMinus = 1u << 11, kPlus = 1u << 12;
  // As many digits as a 64-bit integer holds whatever they are.
  static constexpr int kMaxDigits = 19;

  // Room to spell any packed literal (whole groups of eight digits, sign and
  // point), and any double in 13 significant digits.
  static constexpr std::size_t kSpellUnits = 26;
  struct Spelling {
    char units[kSpellUnits];
  };

  // The literal that sign ('-', '+' or 0), the digits (all of them as one
  // integer), the count of digits before the point and the count after it
  // (-1: no point) describe; false when it has more than 19 digits.
  static bool Pack(char16_t sign, std::uint64_t digits, int intDigits, int places, PackedNumber& out) {
    const int count = intDigits + (places > 0 ? places : 0);
    if (intDigits < 0 || count > kMaxDigits) return false;
    out.digits = digits;
    out.shape = static_cast<std::uint16_t>(intDigits | ((places > 0 ? places : 0) << kPlacesShift) |
                                           (places >= 0 ? kPoint : 0) | (sign == u'-' ? kMinus : 0) |
                                           (sign == u'+' ? kPlus : 0));
    return true;
  }

  // The literal's characters, written into spelling.
  std::string_view Spell(Spelling& spelling) const;
  // Its length in characters.
  std::size_t Length() const;
};

// The decimal digits of n, with '-' before them when it is negative, written
// into spelling.
std::string_view SpellInteger(std::int64_t n, PackedNumber::Spelling& spelling);

// The literal of a number made from the double x: 13 significant digits, as
// printf's "%.13g" writes it, written into spelling.
std::string_view SpellDouble(double x, PackedNumber::Spelling& spelling);

}  // namespace tovrel::detail
