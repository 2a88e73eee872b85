// The token rules of the lenient JSON grammar: trimming, classification of
// unquoted tokens, number reading and unescaping of quoted texts. Each works
// on UTF-16 text and on ASCII bytes alike (a GBK text's ASCII parts: the
// tokens that these rules read are ASCII, and so are all escapes).
//
// Thread contract: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_document.h"

namespace tovrel::detail {

// The characters that TrimToken removes: CR, LF, TAB and space.
inline bool IsTrimmed(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t' || c == u' '; }

// Removes CR, LF, TAB and space from both ends.
template <typename CharT>
std::basic_string_view<CharT> TrimBlanks(std::basic_string_view<CharT> text) {
  // Most tokens have no blanks around them.
  if (text.empty() ||
      (!IsTrimmed(static_cast<char16_t>(text.front())) && !IsTrimmed(static_cast<char16_t>(text.back())))) {
    return text;
  }
  std::size_t b = 0, e = text.size();
  while (b < e && IsTrimmed(static_cast<char16_t>(text[b]))) ++b;
  while (e > b && IsTrimmed(static_cast<char16_t>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}
inline std::u16string_view TrimToken(std::u16string_view text) { return TrimBlanks(text); }
inline std::string_view TrimToken(std::string_view text) { return TrimBlanks(text); }

// Of a trimmed unquoted token, by exact comparison: "null" -> Null, "true" or
// "false" -> Boolean, a number token -> Double (a point, an exponent letter or
// a sign after the first position) or Integer, anything else -> Raw.
JsonKind ClassifyToken(std::u16string_view token);
JsonKind ClassifyToken(std::string_view token);

// Reads a number by double arithmetic: digits a = a * 10 + d, a fraction by a
// divisor, an exponent as value * 10^u or value / 10^u. Stops at the first
// character that does not fit.
double ParseDouble(std::u16string_view token);
double ParseDouble(std::string_view token);
// Reads a signed integer, each step through double precision (exact up to
// 2^53), truncated to 64 bits; stops at the first non-digit.
std::int64_t ParseInteger(std::u16string_view token);
std::int64_t ParseInteger(std::string_view token);

// The two-character escapes: each character and the letter after its
// backslash. The text writes them, Unescape reads them back.
struct EscapePair {
  char16_t character;
  char letter;
};
inline constexpr EscapePair kEscapePairs[] = {{u'"', '"'},  {u'\\', '\\'}, {u'/', '/'},  {u'\b', 'b'},
                                              {u'\t', 't'}, {u'\n', 'n'},  {u'\r', 'r'}, {u'\f', 'f'}};

// Processes the escapes of text, which is replaced by the result: \\ \/ \"
// lose the backslash; \b \t \n \r \f become the control character; with
// decodeUnicode, \uXXXX becomes the code unit XXXX (surrogates are neither
// joined nor checked; fewer than four characters after the u leave the
// escape as it is; a non-hexadecimal digit ends its half of the number).
// Every other escape is kept.
void UnescapeInPlace(std::u16string& text, bool decodeUnicode);
// The same for text read from elsewhere, written to out (replacing it).
void Unescape(std::u16string_view text, bool decodeUnicode, std::u16string& out);
void Unescape(std::string_view text, bool decodeUnicode, std::u16string& out);

}  // namespace tovrel::detail
