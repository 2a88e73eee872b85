// Rules for GBK texts that the commands share.
//
// A GBK character is one byte, or two when the first is a lead byte (0x81 to
// 0xFE) and another byte follows; searches and replacements try their pattern
// only at character boundaries, so a pattern never matches across the two
// bytes of one character. Comparisons are exact byte comparisons
// (case-sensitive). Thread-safe: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// The length in bytes of the character that starts at `at` (1 or 2).
// REQUIRES: at < text.size().
std::size_t GbkCharacterLength(std::string_view text, std::size_t at);

// True when the first bytes of text equal word.
bool StartsWith(std::string_view text, std::string_view word);

// The byte index of the first occurrence of what at a character boundary, or
// npos. An empty pattern is never found.
std::size_t FindAtBoundary(std::string_view text, std::string_view what);

// text with the first occurrence of what replaced by with.
std::string ReplaceFirst(std::string_view text, std::string_view what, std::string_view with);

// text with every occurrence of what replaced by with, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with);

// Splits at separator: the text before each occurrence is a part (empty parts
// included); the rest after the last occurrence is a part only when it is
// not empty. An empty text gives no parts; a text without the separator (or
// an empty separator) gives itself.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// The leading decimal integer of text, as the commands read numbers that
// people type: full-width digits and signs (GBK A3B0 to A3B9, A3AB, A3AD)
// count as their ASCII forms; leading white space (space, tab, CR, LF, VT,
// FF) is skipped, then an optional sign, then digits up to the first other
// character. No digits give 0; a value beyond the 32-bit range gives the
// nearest limit.
std::int32_t TextToInteger(std::string_view text);

// text made fit to stand between the quotation marks of a JSON string: a
// quotation mark and a backslash get a backslash before them, control
// characters below 0x20 become \b \f \n \r \t or \u00XX. Everything else,
// a slash included, stays as it is; double-byte characters are stepped over
// whole, so a trail byte 0x5C is never taken for a backslash.
std::string EscapeJsonText(std::string_view text);

// The white space that the system's profile (INI) functions strip from both
// ends of a line, a key and a value, as checked under Wine: space, tab, LF,
// VT, FF, CR and the old end-of-file mark 0x1A. No trail byte of a GBK
// character is below 0x40, so a byte test sees the same ends as the
// functions, which look at characters.
bool IsProfileWhiteSpace(char c);
// text without that white space at either end.
std::string_view TrimProfileWhiteSpace(std::string_view text);

// The `count` bytes of text from `at` as a decimal number, when each is a
// digit 0 to 9 (and they lie inside text).
bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value);

// text without half-width spaces (byte 0x20) and full-width spaces (U+3000,
// GBK A1 A1); tabs and line breaks stay.
std::string RemoveSpaces(std::string_view text);

}  // namespace tovrel
