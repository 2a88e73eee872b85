// Numbers keep their value. For each literal: its kind and how the typed
// getters read it, what a copy, a merge and a parse of the literal alone
// write for it (valid JSON, denoting the same number), and what Empty and
// SetDouble make of its node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "json_test_util.h"
#include "scriptjson/json_check.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;
using tovrel::JsonKind;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct NumberRow {
  std::string literal;
  JsonKind kind;
  double asDouble;
  std::int64_t asInteger;
  std::string copied;  // what a copy writes; empty: the literal as written
  // The plain arithmetic of the reading rules rounds at each step, and the
  // 32-bit build's x87 unit keeps more digits between steps than a vector
  // unit does: the last bit of such a result is the platform's.
  bool lastBitVaries = false;
};

const NumberRow kRows[] = {
    // Out of range on the way, in range in the end.
    {"0e400", JsonKind::Double, 0.0, 0, "0"},
    {"-0e400", JsonKind::Double, -0.0, 0, "-0"},
    {"1." + std::string(310, '0'), JsonKind::Double, 1.0, 1, "1"},
    {"4.9e-324", JsonKind::Double, std::numeric_limits<double>::denorm_min(), 0, ""},
    // Beyond the range.
    {"1e400", JsonKind::Double, kInf, INT64_MAX, ""},
    {"-1e400", JsonKind::Double, -kInf, INT64_MIN, ""},
    {"1e-400", JsonKind::Double, 0.0, 0, ""},
    // Integers beyond 2^53 read through double arithmetic; beyond 64 bits
    // GetInteger gives the end of the range on their side.
    {"144115218677563309", JsonKind::Integer, 144115218677563309.0, 144115218677563296, ""},
    {"12345678901234567890", JsonKind::Integer, 1.2345678901234567e19, INT64_MAX, "", true},
    {"-12345678901234567890", JsonKind::Integer, -1.2345678901234567e19, INT64_MIN, "", true},
    {"1" + std::string(400, '0'), JsonKind::Integer, kInf, INT64_MAX, ""},
    {"9007199254740991", JsonKind::Integer, 9007199254740991.0, 9007199254740991, ""},
    {"9007199254740993", JsonKind::Integer, 9007199254740992.0, 9007199254740992, ""},
    // GetInteger truncates the double that GetDouble gives, not a result
    // with more digits than a double keeps (the x87 unit's, ...993).
    {"9007199254740993.0", JsonKind::Double, 9007199254740992.0, 9007199254740992, ""},
    {"9223372036854775807", JsonKind::Integer, 9223372036854775808.0, INT64_MAX, ""},
    {"-9223372036854775808", JsonKind::Integer, -9223372036854775808.0, INT64_MIN, ""},
    // The ends of the double range, and forms equal in value.
    {"1.7976931348623157e308", JsonKind::Double, 1.7976931348623157e308, INT64_MAX, "", true},
    {"2.2250738585072014e-308", JsonKind::Double, 2.2250738585072014e-308, 0, ""},
    {"0.1234567890123456", JsonKind::Double, 0.1234567890123456, 0, ""},
    {"-0", JsonKind::Integer, 0.0, 0, ""},
    {"-0.0", JsonKind::Double, -0.0, 0, "-0"},
    {"1.50", JsonKind::Double, 1.5, 1, "1.5"},
    {"1e3", JsonKind::Double, 1000.0, 1000, "1000"},
    {"007", JsonKind::Integer, 7.0, 7, "7"},
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value a row reads as: exactly, or within a step of the last bit.
bool ReadsAs(double got, const NumberRow& row) {
  if (SameBits(got, row.asDouble)) return true;
  return row.lastBitVaries && (std::nextafter(row.asDouble, -kInf) == got || std::nextafter(row.asDouble, kInf) == got);
}

TEST(JsonNumbers, ReadCopiedMergedEmptiedAndSet) {
  for (const NumberRow& row : kRows) {
    const std::string& lit = row.literal;
    const std::string label = lit.size() > 30 ? lit.substr(0, 30) + "..." : lit;
    const std::string copied = row.copied.empty() ? lit : row.copied;
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse("{\"n\":" + lit + "}")) << label;
    EXPECT_EQ(doc.KindOf("n"), static_cast<int>(row.kind)) << label;
    EXPECT_EQ(doc.GetLiteral("n"), lit) << label;  // parsed: as written
    EXPECT_TRUE(ReadsAs(doc.GetDouble("n"), row)) << label << ": " << doc.GetDouble("n");
    EXPECT_EQ(doc.GetInteger("n"), row.asInteger) << label;
    // Copies: Copy, and the copies that a merge and PutMember put in.
    EXPECT_EQ(doc.Copy("n").ToText(), copied) << label;
    JsonDocument merged = Doc("{'n':0}");
    ASSERT_TRUE(merged.MergeText("", "{\"n\":" + lit + "}")) << label;
    EXPECT_EQ(merged.ToText("n"), copied) << label;
    ASSERT_TRUE(merged.PutMember("", "m", doc.GetMember("", "n"))) << label;
    EXPECT_EQ(merged.ToText("m"), copied) << label;
    EXPECT_TRUE(ReadsAs(merged.GetDouble("m"), row)) << label;
    // The literal alone: a scalar outside any container, made as a copy is.
    JsonDocument alone;
    ASSERT_TRUE(alone.Parse(lit)) << label;
    EXPECT_EQ(alone.ToText(), copied) << label;
    // JSON in (as 007 is not), JSON out.
    const bool json = tovrel::detail::CheckJsonText(U(lit)).ok;
    for (const JsonDocument* d : {&doc, &merged, &alone}) {
      if (d == &doc && !json) continue;
      EXPECT_TRUE(tovrel::detail::CheckJsonText(d->ToTextWide()).ok) << label << ": " << d->ToText();
    }
    // Empty gives the kind's zero; SetDouble takes only what JSON can write.
    JsonDocument emptied = doc;
    emptied.Empty("n");
    EXPECT_EQ(emptied.ToText(), "{\"n\":0}") << label;
    EXPECT_EQ(emptied.KindOf("n"), static_cast<int>(row.kind)) << label;
    JsonDocument set;
    set.Parse("{\"n\":" + lit + "}");
    EXPECT_EQ(set.SetDouble("n", row.asDouble), std::isfinite(row.asDouble)) << label;
    if (!std::isfinite(row.asDouble)) {
      EXPECT_EQ(set.GetLiteral("n"), lit) << label;
    }
  }
}

TEST(JsonNumbers, ValuesWithoutJsonTextAreRefused) {
  JsonDocument doc = Doc("{'n':1}");
  for (const double v : {kInf, -kInf, std::nan("")}) {
    EXPECT_FALSE(doc.SetDouble("n", v));
    EXPECT_FALSE(doc.SetDouble("new", v));
    EXPECT_FALSE(doc.NewDouble(v).HasRoot());
  }
  EXPECT_EQ(Text(doc), "{'n':1}");
}

}  // namespace
