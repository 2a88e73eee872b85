#include "json/packed_number.h"

#include <charconv>
#include <cstring>

namespace tovrel::detail {
namespace {

constexpr int kMaxDigits = PackedNumber::kMaxDigits;
static_assert(PackedNumber::kSpellUnits >= 2 + 8 * ((kMaxDigits + 7) / 8), "room for whole groups, sign and point");

constexpr std::uint16_t kIntMask = PackedNumber::kIntMask;
constexpr int kPlacesShift = PackedNumber::kPlacesShift;

int IntDigits(std::uint16_t shape) { return shape & kIntMask; }
int Places(std::uint16_t shape) { return (shape >> kPlacesShift) & kIntMask; }

// Four digits of x (below 10000) at out, two at a time from the table.
void WriteFour(std::uint32_t x, char* out) {
  std::memcpy(out, &kDigitPairs.pair[2 * (x / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs.pair[2 * (x % 100)], 2);
}

// The last 8 * groups digits of value, with leading zeros, ending at end.
// Each group of eight is split in 32-bit arithmetic, whose divisions by
// constants are cheaper than 64-bit ones (which a 32-bit build makes calls
// of); the last group needs no 64-bit division at all.
void WriteDigitGroups(std::uint64_t value, int groups, char* end) {
  constexpr std::uint32_t kGroup = 100000000u;
  for (; groups > 0; --groups) {
    const bool last = value < kGroup;
    const auto eight = static_cast<std::uint32_t>(last ? value : value % kGroup);
    value = last ? 0 : value / kGroup;
    end -= 8;
    WriteFour(eight / 10000, end);
    WriteFour(eight % 10000, end + 4);
  }
}

}  // namespace

std::size_t PackedNumber::Length() const {
  return static_cast<std::size_t>(IntDigits(shape) + Places(shape) + ((shape & kPoint) ? 1 : 0) +
                                  ((shape & (kMinus | kPlus)) ? 1 : 0));
}

std::string_view PackedNumber::Spell(Spelling& spelling) const {
  // The digits right-aligned at the end (whole groups of eight, the first
  // with leading zeros to spare), then the ones before the point one place
  // further left to make room for it, then the sign.
  char* const end = spelling.units + kSpellUnits;
  const int intDigits = IntDigits(shape);
  const int count = intDigits + Places(shape);
  WriteDigitGroups(digits, (count + 7) / 8, end);
  char* begin = end - count;
  if (shape & kPoint) {
    for (int k = 0; k < intDigits; ++k) *(begin + k - 1) = begin[k];
    --begin;
    begin[intDigits] = '.';
  }
  if (shape & kMinus) *--begin = '-';
  if (shape & kPlus) *--begin = '+';
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

std::string_view SpellInteger(std::int64_t n, PackedNumber::Spelling& spelling) {
  char* const end = spelling.units + PackedNumber::kSpellUnits;
  char* p = end;
  std::uint64_t v = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs.pair[2 * (v % 100)], 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs.pair[2 * v], 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  if (n < 0) *--p = '-';
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

std::string_view SpellDouble(double x, PackedNumber::Spelling& spelling) {
  // At most 24 characters: a sign, 13 digits, a point and an exponent of
  // three digits with its letter and sign.
  const auto r =
      std::to_chars(spelling.units, spelling.units + PackedNumber::kSpellUnits, x, std::chars_format::general, 13);
  return std::string_view(spelling.units, static_cast<std::size_t>(r.ptr - spelling.units));
}

}  // namespace tovrel::detail
