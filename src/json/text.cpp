/*
 * Makes, frees, compares and widens texts, leaving the ASCII checks, mixed-width comparison and
 * narrowing to the kernel that ActiveKernel returns. MakeText settles the width, so ASCII that
 * arrives as UTF-16 is still stored narrow. The heap mark it sets is what FreeText later goes by.
 */
#include "json/text.h"

#include <cstring>
#include <new>

#include "json/arena.h"
#include "json/kernels.h"
#include "json/name_hash.h"

namespace tovrel::detail {

// The loops go eight code units (or sixteen bytes) at a time where the
// processor has the vector unit (the kernels, kernels.h): member names and
// strings are short, but a parse checks and copies every one of them.

bool IsAscii(std::u16string_view text) { return ActiveKernel().isAsciiWide(text); }
bool IsAscii(std::string_view text) { return ActiveKernel().isAsciiNarrow(text); }
bool SameChars(const char* ascii, const char16_t* units, std::size_t n) {
  return ActiveKernel().sameChars(ascii, units, n);
}
void NarrowAsciiUnits(const char16_t* units, std::size_t n, char* out) {
  ActiveKernel().narrowAsciiUnits(units, n, out);
}

bool TextView::EqualsSlow(TextView other) const {
  // operator== has already found the sizes equal, so size_ holds for both; an empty view may have
  // a null data_, which memcmp must not get.
  if (size_ == 0) return true;
  if (wide_ == other.wide_) {
    return std::memcmp(data_, other.data_, size_ * (wide_ ? sizeof(char16_t) : 1)) == 0;
  }
  const TextView& narrow = wide_ ? other : *this;
  const TextView& wide = wide_ ? *this : other;
  return SameChars(static_cast<const char*>(narrow.data_), static_cast<const char16_t*>(wide.data_), size_);
}

void TextView::AppendTo(std::u16string& out) const {
  if (wide_) {
    out.append(static_cast<const char16_t*>(data_), size_);
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + size_);
  const auto* in = static_cast<const unsigned char*>(data_);
  // Taken after the resize, which may move the buffer.
  char16_t* to = out.data() + at;
  // Read as unsigned char, so a byte from 0x80 up is not sign-extended.
  for (std::size_t i = 0; i < size_; ++i) to[i] = in[i];
}

std::u16string TextView::str() const {
  std::u16string out;
  AppendTo(out);
  return out;
}

std::uint32_t TextView::Hash() const { return NameIndexHash(data_, size_, wide_); }

TextBlock* MakeText(TextView text, Arena* arena, std::size_t prefix) {
  const bool wide = text.wide() && !IsAscii(text.units());
  // The extra character is the closing zero: "abc" takes 8 + 4 = 12 bytes narrow, three non-ASCII
  // units 8 + 8 = 16.
  const std::size_t bytes = sizeof(TextBlock) + (text.size() + 1) * (wide ? sizeof(char16_t) : 1);
  // The result points past the prefix. On the heap prefix is ignored, so the block starts at the
  // very address FreeText must hand to operator delete.
  auto* t = arena ? reinterpret_cast<TextBlock*>(static_cast<char*>(arena->Allocate(prefix + bytes)) + prefix)
                  : static_cast<TextBlock*>(::operator new(bytes));
  t->size = static_cast<std::uint32_t>(text.size());
  t->wide = wide ? 1 : 0;
  t->heap = arena ? 0 : 1;
  t->flags = 0;
  if (wide) {
    std::memcpy(t->units(), text.units().data(), text.size() * sizeof(char16_t));
    t->units()[text.size()] = 0;
  } else {
    char* out = t->bytes();
    if (text.wide()) {
      NarrowAsciiUnits(text.units().data(), text.size(), out);
    } else {
      std::memcpy(out, text.narrow().data(), text.size());
    }
    out[text.size()] = 0;
  }
  return t;
}

void FreeText(TextBlock* text) {
  if (text && text->heap) ::operator delete(text);
}

}  // namespace tovrel::detail
