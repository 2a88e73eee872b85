// Robustness on the public JSON parsing test suite (read from the shared
// corpus; see CorpusFolder for when it skips): every file parses without a fault, and
// for the files that a conforming parser must accept (y_*), the text that
// ToTextWide writes reads back, with a strict parser of another library, as
// the same value as the original file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "json/json_document.h"
#include "json_test_util.h"

namespace {

namespace fs = std::filesystem;

// Files whose value this library writes differently on purpose, and why.
const std::map<std::string, const char*> kExceptions = {
    // Every text of the tree ends at its first zero code unit, so a decoded
    // \u0000 ends the string or member name there.
    {"y_object_escaped_null_in_key.json", "the name foo\\u0000bar is read as foo"},
    {"y_string_null_escape.json", "the string \\u0000 is read as the empty string"},
    // The serializer writes no \u escapes: control characters other than
    // \b \t \n \r \f come out raw, which a strict parser rejects.
    {"y_string_escaped_control_character.json", "U+0012 is written unescaped"},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    unsigned cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = (c & 0x1F) << 6 | (s[i + 1] & 0x3F);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = (c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
      len = 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// UTF-16 to UTF-8; false for a lone surrogate.
bool ToUtf8(const std::u16string& s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

TEST(JsonTestSuite, EveryFileParsesAndAcceptedValuesComeBackTheSame) {
  const jsontest::CorpusFolder corpus("JSONTestSuite/test_parsing");
  if (corpus.Missing()) FAIL() << corpus.why;
  if (corpus.Absent()) GTEST_SKIP() << corpus.why;
  const fs::path folder = corpus.root / "JSONTestSuite" / "test_parsing";
  int files = 0, accepted = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string bytes = ReadFile(entry.path());
    const std::u16string wide = FromUtf8(bytes);
    ++files;
    tovrel::JsonDocument doc;
    doc.ParseWide(wide, false);
    doc.ToTextWide(u"", true);
    doc.Parse(bytes);  // the raw bytes as GBK text
    doc.ToText();
    const bool ok = doc.ParseWide(wide, true);
    const std::u16string written = doc.ToTextWide();
    if (name.rfind("y_", 0) != 0) continue;
    ++accepted;
    if (kExceptions.count(name)) continue;
    EXPECT_TRUE(ok) << name;
    std::string utf8;
    ASSERT_TRUE(ToUtf8(written, utf8)) << name;
    const nlohmann::json want = nlohmann::json::parse(bytes, nullptr, false);
    const nlohmann::json got = nlohmann::json::parse(utf8, nullptr, false);
    EXPECT_FALSE(got.is_discarded()) << name << ": " << utf8;
    EXPECT_EQ(got, want) << name << ": " << utf8;
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(accepted, 0);
}

}  // namespace
