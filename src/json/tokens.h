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
// Where the arithmetic goes out of range on the way, the literal reads as
// the double nearest to the number it denotes instead: a literal that
// denotes a number never reads as no number, a non-zero one never as 0
// (unless it is below the range), and one beyond the range as infinity.
//
// Reads a signed integer, each step through double precision (exact up to
// 2^53), truncated to 64 bits; stops at the first non-digit. Beyond the
// 64-bit range the result is its end on the literal's side.
std::int64_t ParseInteger(std::u16string_view token);
std::int64_t ParseInteger(std::string_view token);
// Whether the integer ParseInteger reads from token is beyond the 64-bit
// range (its digits, not their value through double arithmetic).
bool IsBeyondInt64(std::u16string_view token);
bool IsBeyondInt64(std::string_view token);

// Whether literal, a decimal number ([sign] digits [. digits] [e [sign]
// digits]), denotes another number than other does, or other is no such
// number at all (as "inf" is not). False for a literal of any other shape.
// So 1.50 and 1.5, or 1e3 and 1000, denote the same number; -0 and 0 do not.
bool DenotesOtherNumber(std::string_view literal, std::string_view other);

// The two-character escapes: each character and the letter after its
// backslash. The text writes them, Unescape reads them back.
struct EscapePair {
  char16_t character;
  char letter;
};
inline constexpr EscapePair kEscapePairs[] = {{u'"', '"'},  {u'\\', '\\'}, {u'/', '/'},  {u'\b', 'b'},
                                              {u'\t', 't'}, {u'\n', 'n'},  {u'\r', 'r'}, {u'\f', 'f'}};

// The second character of the two-character escape of each character up to
// the backslash, or 0; everything above the backslash is written as it is.
struct EscapeTable {
  char second[u'\\' + 1] = {};
  constexpr EscapeTable() {
    for (const EscapePair& pair : kEscapePairs) second[pair.character] = pair.letter;
  }
};
inline constexpr EscapeTable kEscapes;

// The two-character escape of c, or 0 when c is written as it is.
inline char EscapeOf(char16_t c) { return c <= u'\\' ? kEscapes.second[c] : 0; }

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
