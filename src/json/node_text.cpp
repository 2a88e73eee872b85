#include "json/node_text.h"

#include <cstring>

#include "json/arena.h"

namespace tovrel::detail {

namespace {

// As many digits as a 64-bit integer holds whatever they are.
constexpr std::size_t kMaxPackedDigits = 19;
static_assert(NodeText::kSpellUnits >= 2 + 8 * ((kMaxPackedDigits + 7) / 8), "room for whole groups, sign and point");

// "00" to "99".
struct DigitPairs {
  char16_t pair[200] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      pair[2 * i] = static_cast<char16_t>(u'0' + i / 10);
      pair[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// Four digits of x (below 10000) at out, two at a time from the table.
void WriteFour(std::uint32_t x, char16_t* out) {
  std::memcpy(out, &kDigitPairs.pair[2 * (x / 100)], 2 * sizeof(char16_t));
  std::memcpy(out + 2, &kDigitPairs.pair[2 * (x % 100)], 2 * sizeof(char16_t));
}

// The last 8 * groups digits of value, with leading zeros, ending at end.
// Each group of eight is split in 32-bit arithmetic, whose divisions by
// constants are cheaper than 64-bit ones (which a 32-bit build makes calls
// of); the last group needs no 64-bit division at all.
void WriteDigitGroups(std::uint64_t value, int groups, char16_t* end) {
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

void NodeText::Assign(std::u16string_view text, Arena* arena) {
  if (text.empty()) {
    Clear();
    return;
  }
  auto* fresh = static_cast<char16_t*>(AllocateStorage(arena, (text.size() + 1) * sizeof(char16_t)));
  std::memcpy(fresh, text.data(), text.size() * sizeof(char16_t));
  fresh[text.size()] = 0;
  Clear();
  data_ = fresh;
  size_ = static_cast<std::uint32_t>(text.size());
  heap_ = arena == nullptr;
}

void NodeText::AssignConstant(std::u16string_view text) {
  Clear();
  if (text.empty()) return;
  data_ = text.data();
  size_ = static_cast<std::uint32_t>(text.size());
}

bool NodeText::AssignDecimal(char16_t sign, std::uint64_t digits, int intDigits, int places) {
  const int count = intDigits + (places > 0 ? places : 0);
  if (intDigits < 0 || count > static_cast<int>(kMaxPackedDigits)) return false;
  Clear();
  digits_ = digits;
  flags_ = kPacked | (sign == u'-' ? kMinus : 0) | (sign == u'+' ? kPlus : 0) | (places >= 0 ? kPoint : 0);
  intDigits_ = static_cast<std::uint8_t>(intDigits);
  size_ = static_cast<std::uint32_t>(count + (sign ? 1 : 0) + (places >= 0 ? 1 : 0));
  return true;
}

std::size_t NodeText::DigitCount() const {
  return size_ - ((flags_ & (kMinus | kPlus)) ? 1 : 0) - ((flags_ & kPoint) ? 1 : 0);
}

std::u16string_view NodeText::Spell(SpellBuffer& buffer) const {
  if (!packed()) return view();
  // The digits right-aligned at the end (whole groups of eight, the first
  // with leading zeros to spare), then the ones before the point one place
  // further left to make room for it, then the sign.
  char16_t* const end = buffer.units + kSpellUnits;
  const std::size_t count = DigitCount();
  WriteDigitGroups(digits_, static_cast<int>((count + 7) / 8), end);
  char16_t* begin = end - count;
  if (flags_ & kPoint) {
    for (std::size_t k = 0; k < intDigits_; ++k) *(begin + k - 1) = begin[k];
    --begin;
    begin[intDigits_] = u'.';
  }
  if (flags_ & kMinus) *--begin = u'-';
  if (flags_ & kPlus) *--begin = u'+';
  return std::u16string_view(begin, static_cast<std::size_t>(end - begin));
}

void NodeText::AppendTo(std::u16string& out) const {
  SpellBuffer buffer;
  out.append(Spell(buffer));
}

std::u16string NodeText::str() const {
  std::u16string out;
  AppendTo(out);
  return out;
}

void NodeText::FreeHeap() { FreeStorage(const_cast<char16_t*>(data_), true); }

}  // namespace tovrel::detail
