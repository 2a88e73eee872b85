#include "json/text.h"

#include <cstring>
#include <new>

#include "json/arena.h"

namespace tovrel::detail {

bool IsAscii(std::u16string_view text) {
  char16_t any = 0;
  for (const char16_t c : text) any |= c;
  return any < 0x80;
}

bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

bool TextView::EqualsSlow(TextView other) const {
  if (size_ == 0) return true;
  if (wide_ == other.wide_) {
    return std::memcmp(data_, other.data_, size_ * (wide_ ? sizeof(char16_t) : 1)) == 0;
  }
  for (std::size_t i = 0; i < size_; ++i) {
    if ((*this)[i] != other[i]) return false;
  }
  return true;
}

void TextView::AppendTo(std::u16string& out) const {
  if (wide_) {
    out.append(static_cast<const char16_t*>(data_), size_);
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + size_);
  const auto* in = static_cast<const unsigned char*>(data_);
  char16_t* to = out.data() + at;
  for (std::size_t i = 0; i < size_; ++i) to[i] = in[i];
}

std::u16string TextView::str() const {
  std::u16string out;
  AppendTo(out);
  return out;
}

std::uint32_t TextView::Hash() const {
  std::uint32_t h = 0;
  for (std::size_t i = size_; i-- > 0;) {
    const std::uint32_t unit = (*this)[i];
    h = h * 31u + (unit >> 8);
    h = h * 31u + (unit & 0xFFu);
  }
  return h;
}

TextBlock* MakeText(TextView text, Arena* arena, std::size_t prefix) {
  const bool wide = text.wide() && !IsAscii(text.units());
  const std::size_t bytes = sizeof(TextBlock) + (text.size() + 1) * (wide ? sizeof(char16_t) : 1);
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
      for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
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
