// The inner loops of the parser's scan: skipping the characters that play no
// part in the structure, in UTF-16 text and in GBK bytes.
//
// Outside strings the scan stops at the quote characters, braces, brackets,
// comma, colon, backslash and the zero that ends the text; inside a string at
// its quote, a backslash or the zero. In GBK a lead byte (0x81 to 0xFE) and
// the byte after it are one character, which is skipped whole, whatever its
// second byte looks like.
//
// Thread contract: pure functions.
#pragma once

#include <cstddef>

namespace tovrel::detail {

inline bool IsGbkLead(unsigned byte) { return byte >= 0x81 && byte <= 0xFE; }

// The index of the first structural character at or after i (n when there is
// none); wide is set when a character beyond ASCII was skipped.
std::ptrdiff_t SkipToStructural(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t n, bool& wide);
std::ptrdiff_t SkipToStructural(const char* text, std::ptrdiff_t i, std::ptrdiff_t n, bool& wide);
// The index of the first quote, backslash or zero at or after i, inside a
// string opened by quote.
std::ptrdiff_t SkipInString(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t n, char16_t quote, bool& wide);
std::ptrdiff_t SkipInString(const char* text, std::ptrdiff_t i, std::ptrdiff_t n, char quote, bool& wide);

}  // namespace tovrel::detail
