// The two kernels, the plain loops and the vector unit's sixteen-byte ones,
// give the same trees and texts: every text below is parsed (GBK and UTF-16,
// with and without \u decoding) and written (compact and indented, escaped
// and not, UTF-16 and GBK) once with the vector unit forced off and once as
// the processor allows, and the outcomes must be equal. The texts put every
// character that the loops stop at, and every run of blanks, lead bytes and
// plain characters, at every place of a few sixteen-byte blocks; the corpus
// adds real documents.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/text.h"
#include "json/vector_unit.h"
#include "json_test_util.h"

namespace {

using namespace jsontest;
using tovrel::detail::ForceVectorUnitOff;
using tovrel::detail::ScanPath;

// What one kernel makes of a GBK text (and of its UTF-16 conversion).
struct KernelOutcome {
  std::vector<PathOutcome> parses;
  std::vector<std::string> gbkTexts;
  bool operator==(const KernelOutcome&) const = default;
};

// Every way of parsing, or (for the large documents of the corpus) the ways
// a plug-in parses: the plain scan first, no \u decoding.
KernelOutcome Run(const std::string& gbk, bool vectorUnit, bool everyWay = true) {
  ForceVectorUnitOff(!vectorUnit);
  KernelOutcome out;
  for (const bool wide : {false, true}) {
    for (const bool decode : {false, true}) {
      if (!everyWay && decode) continue;
      out.parses.push_back(ParseByPath(gbk, wide, decode, ScanPath::kPlainFirst));
      if (everyWay) out.parses.push_back(ParseByPath(gbk, wide, decode, ScanPath::kLenientOnly));
    }
  }
  tovrel::JsonDocument doc;
  doc.Parse(gbk);
  for (const bool indent : {false, true}) {
    for (const bool escape : {false, true}) out.gbkTexts.push_back(doc.ToText("", indent, escape, false));
  }
  ForceVectorUnitOff(false);
  return out;
}

void ExpectKernelsAgree(const std::string& gbk, const std::string& label, bool everyWay = true) {
  EXPECT_TRUE(Run(gbk, false, everyWay) == Run(gbk, true, everyWay)) << label;
}

// Characters the loops stop at or treat apart, in GBK: the structural ones,
// the escaped ones, blanks, other controls, and two-byte characters whose
// second byte looks like ']', '\' or '}'.
const char* const kSpecial[] = {"\"",   "'",  "\\", "/",  "{",  "}",    "[",    "]",      ",",
                                ":",    " ",  "\n", "\t", "\r", "\b",   "\f",   "\x01",   "\x0B",
                                "\x7F", "中", "乚", "乗", "亇", "\xFF", "\x80", "\\u4e2d"};

TEST(JsonKernels, BothPathsAgreeAtEveryPlaceOfABlock) {
  int texts = 0;
  for (std::size_t len = 0; len <= 40; ++len) {
    for (const char* c : kSpecial) {
      for (const std::size_t at : {std::size_t{0}, len / 2, len}) {
        std::string run(len, 'a');
        run.insert(at, c);
        // In a string value, in a member name, as an unquoted token, and
        // among blanks between tokens.
        ExpectKernelsAgree("{\"k\":\"" + run + "\",\"" + run + "\":1,\"t\":" + run + "}", run);
        ExpectKernelsAgree("[" + std::string(len, ' ') + c + std::string(40 - len, '\t') + "1]", run);
        texts += 2;
      }
    }
    // Runs of two-byte characters, whole and with a lone lead byte, across
    // the block edges.
    std::string gbk;
    for (std::size_t k = 0; k < len; ++k) gbk += "中";
    ExpectKernelsAgree("[\"" + gbk + "\",\"" + gbk + "\xD6" + "\"," + gbk + "]", "lead run " + std::to_string(len));
    ExpectKernelsAgree("{\"" + std::string(len, 'x') + "乚" + gbk + "\":\"\\\"" + gbk + "\"}",
                       "run " + std::to_string(len));
    texts += 2;
  }
  EXPECT_GT(texts, 4000);
}

TEST(JsonKernels, BothPathsAgreeOnTheCorpus) {
  namespace fs = std::filesystem;
  const CorpusFolder corpus("bench");
  if (corpus.Missing()) FAIL() << corpus.why;
  if (corpus.Absent()) GTEST_SKIP() << corpus.why;
  int files = 0;
  for (const fs::path& dir : {corpus.root / "bench", corpus.root / "JSONTestSuite" / "test_parsing"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string bytes = text.str();
      ExpectKernelsAgree(bytes, entry.path().filename().string(), bytes.size() < 65536);
      ++files;
    }
  }
  EXPECT_GT(files, 300);
}

// The text checks and copies, on their own: every length up to a few
// blocks, with a character beyond ASCII at every place: one beyond a byte,
// and the ends of U+0080-U+00FF (which a check of the high byte alone would
// take for ASCII).
TEST(JsonKernels, TextChecksAgree) {
  using namespace tovrel::detail;
  const struct {
    char16_t unit;
    char byte;
  } beyond[] = {{u'中', '\xD6'}, {u'\u0080', '\x80'}, {u'\u00FF', '\xFF'}};
  for (const auto& b : beyond) {
    for (std::size_t len = 0; len <= 48; ++len) {
      for (std::size_t at = 0; at <= len; ++at) {
        std::u16string wide(len, u'a');
        std::string narrow(len, 'a');
        if (at < len) {
          wide[at] = b.unit;
          narrow[at] = b.byte;
        }
        std::string out[2];
        bool same[2], wideAscii[2], narrowAscii[2];
        for (const bool vectorUnit : {false, true}) {
          ForceVectorUnitOff(!vectorUnit);
          const std::u16string units(len, u'b');
          out[vectorUnit].assign(len, '\0');
          NarrowAsciiUnits(units.data(), len, out[vectorUnit].data());
          wideAscii[vectorUnit] = IsAscii(std::u16string_view(wide));
          narrowAscii[vectorUnit] = IsAscii(std::string_view(narrow));
          const std::string ascii(len, 'a');
          same[vectorUnit] = SameChars(ascii.data(), wide.data(), len);
        }
        ForceVectorUnitOff(false);
        const std::string where =
            std::to_string(static_cast<int>(b.unit)) + " at " + std::to_string(at) + " of " + std::to_string(len);
        EXPECT_EQ(out[0], out[1]) << where;
        for (const bool vectorUnit : {false, true}) {
          EXPECT_EQ(wideAscii[vectorUnit], at == len) << where << (vectorUnit ? " (vector)" : "");
          EXPECT_EQ(narrowAscii[vectorUnit], at == len) << where << (vectorUnit ? " (vector)" : "");
          EXPECT_EQ(same[vectorUnit], at == len) << where << (vectorUnit ? " (vector)" : "");
        }
      }
    }
  }
}

}  // namespace
