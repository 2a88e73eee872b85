#include "json/text.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/arena.h"

namespace tovrel::detail {

// The loops below go eight code units (or sixteen bytes) at a time where the
// target has the vector unit: member names and strings are short, but a
// parse checks and copies every one of them.

bool IsAscii(std::u16string_view text) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  const __m128i beyond = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xFF80)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
  char16_t rest = 0;
  for (; i < n; ++i) rest |= p[i];
  return rest < 0x80;
}

bool IsAscii(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  if (_mm_movemask_epi8(any) != 0) return false;
#endif
  unsigned char rest = 0;
  for (; i < n; ++i) rest |= static_cast<unsigned char>(p[i]);
  return rest < 0x80;
}

bool SameChars(const char* ascii, const char16_t* units, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const __m128i widened =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ascii + i)), _mm_setzero_si128());
    const __m128i same = _mm_cmpeq_epi16(widened, _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)));
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  }
#endif
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(ascii[i]) != units[i]) return false;
  }
  return true;
}

void NarrowAsciiUnits(const char16_t* units, std::size_t n, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const __m128i packed =
        _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<char>(units[i]);
}

bool TextView::EqualsSlow(TextView other) const {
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
