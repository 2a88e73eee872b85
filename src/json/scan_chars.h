// The inner loops of the parser's scan: skipping the characters that play no
// part in the structure, in UTF-16 text and in GBK bytes.
//
// Outside strings the scan stops at the quote characters, braces, brackets,
// comma, colon, backslash and the zero that ends the text; inside a string at
// its quote, a backslash or the zero. In GBK a lead byte (0x81 to 0xFE) and
// the byte after it are one character, which is skipped whole, whatever its
// second byte looks like.
//
// A kernel header (kernels.h): built into both kernels, once plain and once
// for the vector unit; included by the kernel units only.
//
// Thread contract: pure functions.
#if !defined(TOVREL_KERNEL)
#error "a kernel header: included by the kernel units only"
#endif

namespace tovrel::detail::TOVREL_KERNEL {

TOVREL_KERNEL_FN inline bool IsGbkLead(unsigned byte) { return byte >= 0x81 && byte <= 0xFE; }

// The characters outside strings that the scan stops at.
struct StructuralTable {
  bool structural[128] = {};
  constexpr StructuralTable() {
    for (const char c : {'"', '\'', '{', '}', '[', ']', ',', ':', '\\', '\0'})
      structural[static_cast<unsigned char>(c)] = true;
  }
};
inline constexpr StructuralTable kStructural;

#if TOVREL_KERNEL_VECTOR

// Sixteen characters at a time where the target has the vector unit: the
// bits of a 16-byte block that are structural characters (or bytes beyond
// ASCII, which GBK handles one by one), found by comparing with each.
// Brackets and braces differ from each other only in bit 5, so one
// comparison after setting it finds '[' and '{', another ']' and '}'.
TOVREL_KERNEL_FN inline unsigned StructuralBits(__m128i b) {
  const __m128i folded = _mm_or_si128(b, _mm_set1_epi8(0x20));
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8(0x7B)), _mm_cmpeq_epi8(folded, _mm_set1_epi8(0x7D)));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_set1_epi8('"')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_set1_epi8('\'')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_set1_epi8(',')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_set1_epi8(':')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_set1_epi8('\\')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hit, b)));  // the sign bit: beyond ASCII
}

TOVREL_KERNEL_FN inline unsigned StringBits(__m128i b, char quote) {
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(quote)), _mm_cmpeq_epi8(b, _mm_set1_epi8('\\')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hit, b)));
}

// Sixteen code units narrowed to bytes with signed saturation: ASCII stays,
// every other unit becomes 0x7F or 0x80, neither of them a character to
// stop at (the sign bit of 0x80 is masked off by the callers).
TOVREL_KERNEL_FN inline __m128i Narrowed(const char16_t* p) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  return _mm_packs_epi16(lo, hi);
}

TOVREL_KERNEL_FN inline unsigned FirstBit(unsigned bits) { return static_cast<unsigned>(__builtin_ctz(bits)); }

#endif

// Whether c is a blank: CR, LF, TAB or space.
TOVREL_KERNEL_FN inline bool IsBlank(unsigned c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// SkipBlanks from a run of at least two blanks at i on: indentation is
// skipped sixteen at a time.
template <typename CharT>
TOVREL_KERNEL_FN std::ptrdiff_t SkipBlankRun(const CharT* text, std::ptrdiff_t i, std::ptrdiff_t n) {
#if TOVREL_KERNEL_VECTOR
  for (; i + 16 <= n; i += 16) {
    __m128i b;
    if constexpr (sizeof(CharT) == 1) {
      b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    } else {
      b = Narrowed(text + i);
    }
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\n'))),
                     _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\t'))));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(hit)) & 0xFFFF;
    if (other) return i + FirstBit(other);
  }
#endif
  while (i < n && IsBlank(static_cast<std::make_unsigned_t<CharT>>(text[i]))) ++i;
  return i;
}

// The index of the first character at or after i that is no blank, or n.
// No blank, or one alone (as after a colon), are the common cases: those are
// decided here, longer runs by SkipBlankRun.
template <typename CharT>
TOVREL_KERNEL_FN [[gnu::always_inline]] inline std::ptrdiff_t SkipBlanks(const CharT* text, std::ptrdiff_t i,
                                                                         std::ptrdiff_t n) {
  if (i >= n || !IsBlank(static_cast<std::make_unsigned_t<CharT>>(text[i]))) return i;
  if (i + 1 < n && !IsBlank(static_cast<std::make_unsigned_t<CharT>>(text[i + 1]))) return i + 1;
  return SkipBlankRun(text, i, n);
}

// SkipToStructural: the index of the first structural character at or after
// i (n when there is none); wide is set when a character beyond ASCII was
// skipped. SkipInString: the index of the first quote, backslash or zero at
// or after i, inside a string opened by quote. In UTF-16 both go sixteen
// units at a time; the GBK skips below look at the first byte on its own
// first (it is often the one).
TOVREL_KERNEL_FN inline std::ptrdiff_t SkipToStructural(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t n,
                                                        bool& wide) {
#if TOVREL_KERNEL_VECTOR
  for (; i + 16 <= n; i += 16) {
    const __m128i b = Narrowed(text + i);
    const unsigned bits = StructuralBits(b) & ~static_cast<unsigned>(_mm_movemask_epi8(b));
    if (bits) return i + FirstBit(bits);
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 128 && kStructural.structural[c]) return i;
  }
  (void)wide;
  return i;
}

TOVREL_KERNEL_FN inline std::ptrdiff_t SkipInString(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t n,
                                                    char16_t quote, bool& wide) {
#if TOVREL_KERNEL_VECTOR
  for (; i + 16 <= n; i += 16) {
    const __m128i b = Narrowed(text + i);
    const unsigned bits = StringBits(b, static_cast<char>(quote)) & ~static_cast<unsigned>(_mm_movemask_epi8(b));
    if (bits) return i + FirstBit(bits);
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c == quote || c == u'\\' || c == 0) return i;
  }
  (void)wide;
  return i;
}

#if TOVREL_KERNEL_VECTOR
// From a byte beyond ASCII at i: past the run of lead bytes (0x81 to 0xFE)
// that starts there, sixteen at a time. Such a run pairs up from its start,
// so an even one ends at a character's start; an odd one ends with a lead
// byte that takes the byte after it along. A block whose run holds 0x80 or
// 0xFF (bytes that stand alone) stops at its start, for the byte-wise skip.
TOVREL_KERNEL_FN inline std::ptrdiff_t SkipLeadRun(const unsigned char* t, std::ptrdiff_t i, std::ptrdiff_t n) {
  while (i + 16 <= n) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(b));
    const __m128i single = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0x80))),
                                        _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xFF))));
    const unsigned run = high == 0xFFFF ? 16 : FirstBit(~high & 0xFFFF);
    const unsigned runBits = run == 16 ? 0xFFFF : (1u << run) - 1;
    if (static_cast<unsigned>(_mm_movemask_epi8(single)) & runBits) return i;
    if (run == 16) {
      i += 16;
      continue;
    }
    return i + run + (run & 1);
  }
  return i;
}
#endif

// The skip over GBK bytes: a byte beyond ASCII starts a character of one or
// (a lead byte) two bytes, which is passed whole; an ASCII byte stops the
// skip when stops says so. Blocks of sixteen are looked at by bits (which
// also has the bytes beyond ASCII) where the target has the vector unit.
template <typename Stops, typename Bits>
TOVREL_KERNEL_FN inline std::ptrdiff_t SkipGbk(const char* text, std::ptrdiff_t i, std::ptrdiff_t n, bool& wide,
                                               Stops stops, Bits bits) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  while (i < n) {
    const unsigned c = t[i];
    if (c >= 128) {
      wide = true;
#if TOVREL_KERNEL_VECTOR
      i = SkipLeadRun(t, i, n);
      if (i >= n || t[i] < 128) continue;
#endif
      i += IsGbkLead(t[i]) && i + 1 < n ? 2 : 1;
      continue;
    }
    if (stops(c)) return i;
    ++i;
#if TOVREL_KERNEL_VECTOR
    for (; i + 16 <= n; i += 16) {
      if (const unsigned found = bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)))) {
        i += FirstBit(found);
        break;
      }
    }
#else
    (void)bits;
#endif
  }
  return n;
}

// What stops the GBK skips, for one ASCII byte and for a block of sixteen.
struct StructuralStops {
  TOVREL_KERNEL_FN bool operator()(unsigned c) const { return kStructural.structural[c]; }
#if TOVREL_KERNEL_VECTOR
  TOVREL_KERNEL_FN unsigned operator()(__m128i b) const { return StructuralBits(b); }
#endif
};
struct StringStops {
  char quote;
  TOVREL_KERNEL_FN bool operator()(unsigned c) const {
    return c == static_cast<unsigned char>(quote) || c == '\\' || c == 0;
  }
#if TOVREL_KERNEL_VECTOR
  TOVREL_KERNEL_FN unsigned operator()(__m128i b) const { return StringBits(b, quote); }
#endif
};

TOVREL_KERNEL_FN inline std::ptrdiff_t SkipToStructural(const char* text, std::ptrdiff_t i, std::ptrdiff_t n,
                                                        bool& wide) {
  return SkipGbk(text, i, n, wide, StructuralStops{}, StructuralStops{});
}

TOVREL_KERNEL_FN inline std::ptrdiff_t SkipInString(const char* text, std::ptrdiff_t i, std::ptrdiff_t n, char quote,
                                                    bool& wide) {
  return SkipGbk(text, i, n, wide, StringStops{quote}, StringStops{quote});
}

}  // namespace tovrel::detail::TOVREL_KERNEL
