// Code page 936 through tables built once from iconv's CP936.
//
// Converting through iconv call by call is slow for short runs of Chinese text
// between ASCII, so the first conversion asks iconv once for every single
// byte and every lead/trail byte pair and keeps the answers: a decode table
// of 126 x 191 pairs and its inverse for encoding. ASCII passes straight
// through. Substitutions follow the Windows conversion for the common cases:
// a byte that starts no valid character becomes '?' (one per byte), a
// character that GBK lacks becomes '?' (one per character; a surrogate pair
// is one character).
#include "platform/codepage.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tovrel {
namespace {

constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr unsigned kTrailFirst = 0x40, kTrailLast = 0xFE;
constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;

struct GbkTables {
  char16_t single[256] = {};          // 0: no character of its own
  std::vector<char16_t> pairs;        // (lead - 0x81) * 191 + (trail - 0x40); 0: invalid
  std::vector<std::uint16_t> encode;  // per UTF-16 code unit: GBK code (one or two bytes); 0: none

  GbkTables() : pairs((kLeadLast - kLeadFirst + 1) * kTrails, 0), encode(0x10000, 0) {
    for (unsigned b = 0; b < 0x80; ++b) single[b] = static_cast<char16_t>(b);
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (unsigned b = 0x80; b < 0x100; ++b) {
      const char in[1] = {static_cast<char>(b)};
      single[b] = Decode(cd, in, 1);
    }
    for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
      for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        pairs[(lead - kLeadFirst) * kTrails + (trail - kTrailFirst)] = Decode(cd, in, 2);
      }
    }
    iconv_close(cd);
    // The inverse; the first code that decodes to a character encodes it.
    for (unsigned b = 0x80; b < 0x100; ++b) {
      if (single[b] && !encode[single[b]]) encode[single[b]] = static_cast<std::uint16_t>(b);
    }
    for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
      for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
        const char16_t c = pairs[(lead - kLeadFirst) * kTrails + (trail - kTrailFirst)];
        if (c && !encode[c]) encode[c] = static_cast<std::uint16_t>(lead << 8 | trail);
      }
    }
  }

  // The one UTF-16 code unit that exactly these bytes make, or 0.
  static char16_t Decode(iconv_t cd, const char* in, size_t len) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[8];
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t left = len, room = sizeof out;
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0 || dst - out != 2) return 0;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
  }
};

// Widens the leading run of ASCII bytes of s into out and returns its
// length: in blocks of sixteen bytes checked eight at a time, whose copy loop
// has a fixed count that the compiler turns into vector code, then byte by
// byte.
size_t WidenAscii(const unsigned char* __restrict s, size_t n, char16_t* __restrict out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a, b;
    std::memcpy(&a, s + i, 8);
    std::memcpy(&b, s + i + 8, 8);
    if ((a | b) & 0x8080808080808080ull) break;
    for (size_t k = 0; k < 16; ++k) out[i + k] = s[i + k];
  }
  for (; i < n && s[i] < 0x80; ++i) out[i] = s[i];
  return i;
}

// Narrows the leading run of ASCII code units of s into out and returns its
// length, in blocks of sixteen as WidenAscii does.
size_t NarrowAscii(const char16_t* __restrict s, size_t n, char* __restrict out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t words[4];
    std::memcpy(words, s + i, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) & 0xFF80FF80FF80FF80ull) break;
    for (size_t k = 0; k < 16; ++k) out[i + k] = static_cast<char>(s[i + k]);
  }
  for (; i < n && s[i] < 0x80; ++i) out[i] = static_cast<char>(s[i]);
  return i;
}

// The code units of s above U+007F, skipping ASCII sixteen at a time.
size_t CountNonAscii(const char16_t* s, size_t n) {
  size_t count = 0, i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t words[4];
    std::memcpy(words, s + i, sizeof words);
    if (!((words[0] | words[1] | words[2] | words[3]) & 0xFF80FF80FF80FF80ull)) continue;
    for (size_t k = 0; k < 16; ++k) count += s[i + k] >= 0x80 ? 1 : 0;
  }
  for (; i < n; ++i) count += s[i] >= 0x80 ? 1 : 0;
  return count;
}

const GbkTables& Tables() {
  static const GbkTables tables;
  return tables;
}

}  // namespace

std::u16string GbkToWide(std::string_view gbk) {
  std::u16string out;
  GbkToWide(gbk, out);
  return out;
}

void GbkToWide(std::string_view gbk, std::u16string& out) {
  out.resize(gbk.size());  // at most one code unit a byte
  const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  size_t i = WidenAscii(s, n, out.data());
  if (i == n) return;
  const GbkTables& t = Tables();
  size_t w = i;
  while (i < n) {
    // A run of ASCII first (none between two Chinese characters, the
    // common case of Chinese text), then one character of the code page.
    if (s[i] < 0x80) {
      const size_t run = WidenAscii(s + i, n - i, out.data() + w);
      i += run;
      w += run;
      if (i >= n) break;
    }
    const unsigned b = s[i];
    if (b >= kLeadFirst && b <= kLeadLast && i + 1 < n && s[i + 1] >= kTrailFirst && s[i + 1] <= kTrailLast) {
      const char16_t c = t.pairs[(b - kLeadFirst) * kTrails + (s[i + 1] - kTrailFirst)];
      if (c) {
        out[w++] = c;
        i += 2;
        continue;
      }
    }
    out[w++] = t.single[b] ? t.single[b] : u'?';
    ++i;
  }
  out.resize(w);
}

std::string WideToGbk(std::u16string_view wide) {
  std::string out;
  WideToGbk(wide, out);
  return out;
}

void WideToGbk(std::u16string_view wide, std::string& out) {
  const size_t n = wide.size();
  out.resize(n);
  size_t i = NarrowAscii(wide.data(), n, out.data());
  if (i == n) return;
  const GbkTables& t = Tables();
  // At most two bytes for each code unit that is not ASCII.
  out.resize(n + CountNonAscii(wide.data() + i, n - i));
  char* w = out.data() + i;
  while (i < n) {
    // A run of ASCII first, then one character that is not.
    if (wide[i] < 0x80) {
      const size_t run = NarrowAscii(wide.data() + i, n - i, w);
      i += run;
      w += run;
      if (i >= n) break;
    }
    const char16_t c = wide[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < n && wide[i] >= 0xDC00 && wide[i] <= 0xDFFF) {
      *w++ = '?';  // a character outside the BMP: GBK has none
      ++i;
      continue;
    }
    const std::uint16_t code = t.encode[c];
    if (code == 0) {
      *w++ = '?';
    } else if (code < 0x100) {
      *w++ = static_cast<char>(code);
    } else {
      *w++ = static_cast<char>(code >> 8);
      *w++ = static_cast<char>(code & 0xFF);
    }
  }
  out.resize(static_cast<size_t>(w - out.data()));
}

}  // namespace tovrel
