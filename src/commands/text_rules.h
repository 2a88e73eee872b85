// Rules for GBK texts that the commands share.
//
// A GBK character is one byte, or two when the first is a lead byte (0x81 to
// 0xFE) and another byte follows; searches and replacements try their pattern
// only at character boundaries, so a pattern never matches across the two
// bytes of one character. Comparisons are exact byte comparisons
// (case-sensitive). Thread-safe: pure functions.
#pragma once

#include <cstddef>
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

// text without half-width spaces (byte 0x20) and full-width spaces (U+3000,
// GBK A1 A1); tabs and line breaks stay.
std::string RemoveSpaces(std::string_view text);

}  // namespace tovrel
