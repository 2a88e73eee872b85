/*
 * Plain loops that look at one character at a time and return the index of the first one the
 * parser must handle, or n when the rest holds none. The GBK versions step over two-byte
 * characters whole and set wide on meeting a byte beyond ASCII; they never clear it, so one flag
 * can serve several calls.
 */
#include "json/scan_chars.h"

#include <initializer_list>

namespace tovrel::detail {
namespace {

struct StructuralTable {
  bool structural[128] = {};
  constexpr StructuralTable() {
    for (const char c : {'"', '\'', '{', '}', '[', ']', ',', ':', '\\', '\0'}) structural[static_cast<unsigned char>(c)] = true;
  }
};
constexpr StructuralTable kStructural;

}  // namespace

std::ptrdiff_t SkipToStructural(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t n, bool& wide) {
  for (; i < n; ++i) {
    const char16_t c = text[i];
    // The range test comes first because the table has only 128 entries.
    if (c < 128 && kStructural.structural[c]) return i;
  }
  (void)wide;
  return i;
}

std::ptrdiff_t SkipToStructural(const char* text, std::ptrdiff_t i, std::ptrdiff_t n, bool& wide) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  while (i < n) {
    const unsigned c = t[i];
    if (c < 128) {
      if (kStructural.structural[c]) return i;
      ++i;
      continue;
    }
    wide = true;
    // The bytes 0x81 0x5C are passed together, so the second is not taken for a backslash. A lead
    // byte at the very end counts as one, which keeps i within n.
    i += IsGbkLead(c) && i + 1 < n ? 2 : 1;
  }
  return n;
}

std::ptrdiff_t SkipInString(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t n, char16_t quote, bool& wide) {
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c == quote || c == u'\\' || c == 0) return i;
  }
  (void)wide;
  return i;
}

std::ptrdiff_t SkipInString(const char* text, std::ptrdiff_t i, std::ptrdiff_t n, char quote, bool& wide) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const auto q = static_cast<unsigned char>(quote);
  while (i < n) {
    const unsigned c = t[i];
    if (c < 128) {
      if (c == q || c == '\\' || c == 0) return i;
      ++i;
      continue;
    }
    wide = true;
    i += IsGbkLead(c) && i + 1 < n ? 2 : 1;
  }
  return n;
}

}  // namespace tovrel::detail
