// The JSON text serializer: a node and everything under it as UTF-16 text.
//
// Compact, or indented: objects break lines with CR LF and indent members by
// one TAB per depth (arrays raise the depth but never break lines). No spaces
// anywhere. Numbers and raw tokens are written as their literal, strings in
// quotation marks, escaped (quote, backslash, slash and \b \t \n \r \f; no \u
// escapes) unless escape is false. Iterative: no recursion however deep.
//
// Thread contract: only reads the tree; several threads may serialize one
// unchanging tree at once.
#pragma once

#include <string>
#include <string_view>

#include "json/text.h"

namespace tovrel {
struct JsonNode;
}

namespace tovrel::detail {

// The length in code units of the text WriteNode writes for the node.
std::size_t SerializedSize(const JsonNode* node, bool indent, bool escape);
// Appends the node's text to out (growing out once, to its final size).
void WriteNode(const JsonNode* node, std::u16string& out, bool indent, bool escape);
// The node's text; empty for no node.
std::u16string SerializeWide(const JsonNode* node, bool indent, bool escape);
// As SerializeWide, in GBK.
std::string SerializeText(const JsonNode* node, bool indent, bool escape);
// True when text has a character that is written with an escape.
bool NeedsEscapes(TextView text);
// Appends text with JSON escapes.
void AppendEscaped(std::u16string& out, std::u16string_view text);
// text with JSON escapes.
std::u16string EscapeString(std::u16string_view text);

}  // namespace tovrel::detail
