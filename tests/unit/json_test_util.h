// Helpers of the json module's native tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/json_document.h"
#include "json/node.h"
#include "json/parser.h"
#include "json/serializer.h"
#include "platform/codepage.h"

namespace jsontest {

// Where the shared corpus is: TOVREL_CORPUS when it is set, and then a
// folder that is not there (or lacks what a test reads) is a failure; else
// ../shared/corpus beside the source tree, which a clone may lack: the tests
// that read it then skip, saying so.
//
//   const CorpusFolder corpus("JSONTestSuite");
//   if (corpus.Missing()) FAIL() << corpus.why;
//   if (corpus.Absent()) GTEST_SKIP() << corpus.why;
struct CorpusFolder {
  explicit CorpusFolder(const char* needed) {
    const char* named = std::getenv("TOVREL_CORPUS");
    required = named && *named;
    root =
        required ? std::filesystem::path(named) : std::filesystem::path(TOVREL_SOURCE_DIR) / ".." / "shared" / "corpus";
    const bool there = std::filesystem::is_directory(root / needed);
    why = (required ? "TOVREL_CORPUS names " : "the corpus is not at ") + root.string() + " (" + needed +
          (required ? " is not there)" : "; set TOVREL_CORPUS to its folder to run this test)");
    missing = !there && required;
    absent = !there && !required;
  }
  bool Missing() const { return missing; }
  bool Absent() const { return absent; }
  std::filesystem::path root;
  std::string why;
  bool required = false;
  bool missing = false;
  bool absent = false;
};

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

// What a parse by one scan path gives: status, error offset, the target's
// kind and its text, compact with raw characters and indented with escapes.
struct PathOutcome {
  int status;
  std::size_t offset;
  tovrel::JsonKind kind;
  std::u16string compact;
  std::u16string indented;
  bool operator==(const PathOutcome&) const = default;
};

// Parses a GBK text (or, when wide, its UTF-16 form) into a fresh object by
// the given scan path.
inline PathOutcome ParseByPath(std::string_view gbk, bool wide, bool decodeUnicode, tovrel::detail::ScanPath path) {
  using namespace tovrel::detail;
  tovrel::JsonNode* node = NodeCreateObject();
  std::size_t offset = 0;
  const int status = wide ? ParseInto(node, tovrel::GbkToWide(gbk), decodeUnicode, &offset, path)
                          : ParseGbkInto(node, gbk, decodeUnicode, &offset, path);
  PathOutcome out{status, offset, node->kind, SerializeWide(node, false, false), SerializeWide(node, true, true)};
  NodeRelease(node);
  return out;
}

// Checks that the plain-JSON scan (taken first) and the lenient scan alone
// give the same outcome for text, in GBK and UTF-16, with and without \u
// decoding.
inline void ExpectPathsAgree(std::string_view gbk, const std::string& label) {
  using tovrel::detail::ScanPath;
  for (const bool wide : {false, true}) {
    for (const bool decode : {false, true}) {
      EXPECT_TRUE(ParseByPath(gbk, wide, decode, ScanPath::kPlainFirst) ==
                  ParseByPath(gbk, wide, decode, ScanPath::kLenientOnly))
          << label << (wide ? " (UTF-16" : " (GBK") << (decode ? ", decoding)" : ")");
    }
  }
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
