#include "json/node_text.h"

#include <cstring>

#include "json/arena.h"

namespace tovrel::detail {

namespace {

// As many digits as a 64-bit integer holds whatever they are.
constexpr std::size_t kMaxPackedDigits = 19;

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

// The last n digits of value, with leading zeros, ending at end: groups of
// eight from the right through 32-bit arithmetic (cheaper divisions by
// constants than 64-bit), two digits a step from a table.
void WriteDigits(std::uint64_t value, std::size_t n, char16_t* end) {
  while (n > 0) {
    const std::size_t take = n < 8 ? n : 8;
    auto group = static_cast<std::uint32_t>(value % 100000000u);
    value /= 100000000u;
    n -= take;
    std::size_t left = take;
    for (; left >= 2; left -= 2) {
      const std::uint32_t two = group % 100;
      group /= 100;
      end -= 2;
      end[0] = kDigitPairs.pair[2 * two];
      end[1] = kDigitPairs.pair[2 * two + 1];
    }
    if (left) *--end = static_cast<char16_t>(u'0' + group % 10);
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

void NodeText::AppendTo(std::u16string& out) const {
  if (!packed()) {
    out.append(view());
    return;
  }
  // The digits right-aligned at the end, then the ones before the point one
  // place further left to make room for it, then the sign.
  char16_t buffer[2 + kMaxPackedDigits];
  char16_t* const end = buffer + 2 + kMaxPackedDigits;
  const std::size_t count = DigitCount();
  WriteDigits(digits_, count, end);
  char16_t* begin = end - count;
  if (flags_ & kPoint) {
    for (std::size_t k = 0; k < intDigits_; ++k) *(begin + k - 1) = begin[k];
    --begin;
    begin[intDigits_] = u'.';
  }
  if (flags_ & kMinus) *--begin = u'-';
  if (flags_ & kPlus) *--begin = u'+';
  out.append(begin, end);
}

std::u16string NodeText::str() const {
  std::u16string out;
  AppendTo(out);
  return out;
}

void NodeText::FreeHeap() { FreeStorage(const_cast<char16_t*>(data_), true); }

}  // namespace tovrel::detail
