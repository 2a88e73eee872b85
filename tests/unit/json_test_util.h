// Helpers of the json module's native tests.
#pragma once

#include <string>
#include <string_view>

#include "json/json_document.h"
#include "json/node.h"
#include "json/parser.h"
#include "json/serializer.h"

namespace jsontest {

// UTF-16 text of an ASCII test text (single quotes stand for double quotes
// when `quotes` is true, to keep tables readable).
inline std::u16string U(std::string_view ascii, bool quotes = false) {
  std::u16string out;
  for (char c : ascii) out.push_back(quotes && c == '\'' ? u'"' : static_cast<char16_t>(c));
  return out;
}

inline std::string A(std::u16string_view wide) {
  std::string out;
  for (char16_t c : wide) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Parses text into a fresh object and returns the status and compact text.
struct ParseOutcome {
  int status;
  std::string text;
};

inline ParseOutcome ParseAndWrite(std::u16string_view text, bool decodeUnicode = false) {
  tovrel::JsonNode* node = tovrel::detail::NodeCreateObject();
  const int status = tovrel::detail::ParseInto(node, text, decodeUnicode);
  ParseOutcome out{status, A(tovrel::detail::SerializeWide(node, false, true))};
  tovrel::detail::NodeRelease(node);
  return out;
}

// A document parsed from an ASCII text with ' for ".
inline tovrel::JsonDocument Doc(std::string_view ascii) {
  tovrel::JsonDocument doc;
  doc.ParseWide(U(ascii, true));
  return doc;
}

// The compact text of a document with " shown as '.
inline std::string Text(const tovrel::JsonDocument& doc, std::string_view path = {}) {
  std::string out = A(doc.ToTextWide(U(path)));
  for (char& c : out) {
    if (c == '"') c = '\'';
  }
  return out;
}

}  // namespace jsontest
