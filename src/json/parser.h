// The lenient JSON text parser: a left-to-right scan over UTF-16 text or GBK
// bytes with an explicit stack of open containers (no recursion, no nesting
// limit). Plain JSON takes a faster scan of its own first (ScanPath).
//
// Lenient: single or double quotes, unquoted member names (the trimmed text
// before the colon), unquoted tokens kept as raw values, empty array elements
// skipped, duplicate names keeping the first position with the last value,
// closing brackets closing the innermost container whatever its kind, no
// comments. A text without any container is one scalar (a number gets a
// literal formatted from its value, unless that would change the number:
// NodeSetNumber); a quoted text at the outermost level becomes a string
// exactly as written.
//
// Thread contract: the scan changes the target and everything under it; it
// needs the target's tree to itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/json_document.h"

namespace tovrel::detail {

// The scans a parse may take. A text of plain JSON (double quotes, quoted
// names, nothing between the tokens but blanks) is first read by a scan that
// expects exactly that, and builds the tree that the lenient scan would; any
// other text, and every failure, goes to the lenient scan from its start.
// kLenientOnly skips the first scan (to check the two against each other).
enum class ScanPath { kPlainFirst, kLenientOnly };

// Parses text (up to its first zero) into target and returns the status, a
// JsonParseStatus value. Empty text returns 0 and leaves the target as it
// was. Otherwise the target is emptied first (it keeps its kind) and filled;
// on any non-zero status it is emptied again, and errorOffset (when given)
// receives the index in text where the scan stopped (0 on success).
int ParseInto(JsonNode* target, std::u16string_view text, bool decodeUnicode, std::size_t* errorOffset = nullptr,
              ScanPath path = ScanPath::kPlainFirst);

// As ParseInto for a GBK text (up to its first zero), read as it is; the offset
// counts bytes. The characters of the tree are the text's converted to
// UTF-16 by the platform (GbkToWide).
int ParseGbkInto(JsonNode* target, std::string_view gbk, bool decodeUnicode, std::size_t* errorOffset = nullptr,
                 ScanPath path = ScanPath::kPlainFirst);

// The scan of a text to be merged, into a fresh object: as ParseInto, except
// that a quotation mark outside every container fails with -5, a text without
// a container leaves the target an empty object, the names of members holding
// an object or array are unescaped but not trimmed, and a member holding an
// object may have a name of length 0.
int ParseForMerge(JsonNode* target, std::u16string_view text, bool decodeUnicode);

}  // namespace tovrel::detail
