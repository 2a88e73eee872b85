// Offsets in a GBK text of the characters of its UTF-16 form.
//
// A GBK text is parsed in its UTF-16 form; a parse failure found at a code
// unit is reported at the byte where that character begins in the GBK text.
// The byte is found with the conversion itself (so it agrees with however
// the platform splits the bytes into characters, invalid ones included):
// pieces of the text that end after two ASCII bytes in a row (where a
// character always ends, whatever came before) are converted one after the
// other until the one holding the code unit, and in that piece a binary
// search finds the longest prefix that converts to no more units than lie
// before it.
//
// Thread contract: a pure function.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovrel::detail {

// The byte offset in gbk of the character that code unit `unit` of
// GbkToWide(gbk) comes from; gbk.size() for a unit at or past the end.
std::size_t GbkOffsetOfUnit(std::string_view gbk, std::size_t unit);

}  // namespace tovrel::detail
