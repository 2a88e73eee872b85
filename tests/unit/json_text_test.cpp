// The serializer and path addressing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "json/path.h"
#include "json_test_util.h"

namespace {

using namespace jsontest;
using namespace tovrel::detail;
using tovrel::JsonDocument;
using tovrel::JsonNode;

TEST(JsonSerializer, EscapesAndPlainStrings) {
  JsonDocument doc;
  EXPECT_FALSE(doc.SetStringWide(u"s", u"x"));  // no root: nothing to walk
  ASSERT_TRUE(doc.Parse());
  ASSERT_TRUE(doc.SetStringWide(u"s", u"q\" b\\ s/ t\t n\n r\r b\b f\f c\x01 中"));
  EXPECT_EQ(doc.ToTextWide(u"s"), u"\"q\\\" b\\\\ s\\/ t\\t n\\n r\\r b\\b f\\f c\x01 中\"");
  EXPECT_EQ(doc.ToTextWide(u"s", false, false), u"\"q\" b\\ s/ t\t n\n r\r b\b f\f c\x01 中\"");
  EXPECT_EQ(EscapeString(u"a\"/"), u"a\\\"\\/");
  // Names are escaped too.
  ASSERT_TRUE(doc.Parse("{}"));
  ASSERT_TRUE(doc.SetIntegerWide(u"a\\\\\"b", 1));  // path escape: the name is a\"b
  EXPECT_EQ(doc.ToTextWide(), u"{\"a\\\\\\\"b\":1}");
}

// Texts shorter and longer than the blocks the writer copies at once, with
// escapes on, beside and between the block edges, and integers of every
// length, in both variants.
TEST(JsonSerializer, LongTextsAndIntegersOfEveryLength) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  for (std::size_t len : {1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 32u, 40u}) {
    for (std::size_t at = 0; at < len; ++at) {
      std::u16string text(len, u'a');
      text[at] = u'/';
      if (at + 2 < len) text[at + 2] = u'"';
      if (at + 16 < len) text[at + 16] = u'\n';
      ASSERT_TRUE(doc.SetStringWide(u"s", text));
      const std::u16string expected = u"\"" + EscapeString(text) + u"\"";
      EXPECT_EQ(doc.ToTextWide(u"s"), expected) << len << " " << at;
      EXPECT_EQ(doc.ToText("s", false, true, false), A(expected)) << len << " " << at;
      EXPECT_EQ(doc.ToTextWide(u"s", false, false), u"\"" + text + u"\"") << len << " " << at;
    }
  }
  std::vector<std::int64_t> values = {0, INT64_MIN, INT64_MAX};
  for (std::int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
    for (std::int64_t v : {p, p - 1, p + 1, 10 * p - 1, 10 * p}) values.insert(values.end(), {v, -v});
  }
  for (std::int64_t v : values) {
    ASSERT_TRUE(doc.SetInteger("i", v));
    EXPECT_EQ(doc.ToText("i"), std::to_string(v));
    EXPECT_EQ(A(doc.ToTextWide(u"i")), std::to_string(v));
  }
}

// Texts written on several threads at once, long and short, in both
// variants: each comes out whole (the writers share no buffer).
TEST(JsonSerializer, TextsWrittenOnManyThreadsAtOnce) {
  std::string big = "[";
  for (int i = 0; i < 20000; ++i) big += (i ? "," : "") + std::to_string(i);
  big += "]";
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"big\":" + big + ",\"s\":\"short\"}"));
  const std::u16string bigWide(big.begin(), big.end());
  std::atomic<int> wrong{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int k = 0; k < 100; ++k) {
        switch ((k + t) % 3) {
          case 0: wrong += doc.ToText("big") != big; break;
          case 1: wrong += doc.ToTextWide(u"big") != bigWide; break;
          default: wrong += doc.ToTextWide(u"s") != u"\"short\""; break;
        }
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(JsonSerializer, ToTextStripsQuotesOfStrings) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"s\":\"中文\\\"\",\"n\":1.50,\"a\":[1],\"e\":\"\"}"));
  EXPECT_EQ(doc.ToText("s"), "中文\\\"");
  EXPECT_EQ(doc.ToText("s", false, true, false), "\"中文\\\"\"");
  EXPECT_EQ(doc.ToText("n"), "1.50");
  EXPECT_EQ(doc.ToText("a"), "[1]");
  EXPECT_EQ(doc.ToText("e"), "");
  EXPECT_EQ(doc.ToText("missing"), "");
  EXPECT_EQ(doc.ToTextWide(u"missing"), u"");
  EXPECT_EQ(JsonDocument().ToText(), "");
  EXPECT_EQ(Doc("1.50").ToText(), "1.5");  // outermost: formatted from the value
}

TEST(JsonSerializer, IndentBreaksLinesInObjectsOnly) {
  JsonDocument doc = Doc("{'a':1,'b':[1,{'z':2}]}");
  EXPECT_EQ(A(doc.ToTextWide(u"", true)), "{\r\n\t\"a\":1,\r\n\t\"b\":[1,{\r\n\t\t\t\"z\":2\r\n\t\t}]\r\n}");
  EXPECT_EQ(A(Doc("{}").ToTextWide(u"", true)), "{\r\n}");
  EXPECT_EQ(A(Doc("{'a':{}}").ToTextWide(u"", true)), "{\r\n\t\"a\":{\r\n\t}\r\n}");
  EXPECT_EQ(A(Doc("[[],{}]").ToTextWide(u"", true)), "[[],{\r\n\t}]");
  EXPECT_EQ(Text(Doc(" { 'a' : [ 1 , 2 ] , 'b' : { } } ")), "{'a':[1,2],'b':{}}");
}

// The text is sized before it is written; the size must be exact in every
// form (escapes, indents, kept number literals, emptied nodes).
TEST(JsonSerializer, SizePassCountsWhatIsWritten) {
  JsonDocument doc =
      Doc("{'s':'q\\\" / \\\\ \\t','n':[-65.613616999999977,007,5.,.5,1e3,+3],'e':{},'a':[[],{'k':{'z':null}}],"
          "'b':true,'r':raw}");
  doc.Empty("e");
  ASSERT_TRUE(doc.SetStringWide(u"c", u"tab\t quote\" slash/ ctrl\x01 中"));
  ASSERT_TRUE(doc.SetDoubleWide(u"d", 0.1));
  for (const JsonNode* node : {doc.GetRoot(), ResolvePath(doc.GetRoot(), u"n"), ResolvePath(doc.GetRoot(), u"c")}) {
    for (bool indent : {false, true}) {
      for (bool escape : {false, true}) {
        EXPECT_EQ(SerializedSize(node, indent, escape), SerializeWide(node, indent, escape).size()) << indent << escape;
      }
    }
  }
  EXPECT_EQ(SerializedSize(nullptr, false, true), 0u);
}

// A UTF-16 text longer than the spare buffer is written into the string
// itself once it outgrows the buffer: it comes out the same as the GBK text
// of the same tree (which never is), in every variant, edited parts and
// characters beyond ASCII included.
TEST(JsonSerializer, LongTextsWrittenIntoTheirString) {
  std::string text = "[";
  for (int k = 0; k < 30000; ++k) {
    if (k) text += ",";
    text += "{\"name\":\"v/\\\"" + std::to_string(k) +
            "\",\"n\":-65.613616999999977,\"i\":" + std::to_string(k * 7919) + ",\"a\":[true,null]}";
  }
  text += "]";
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(text));
  ASSERT_TRUE(doc.SetStringWide(u"[7].name", u"中文 \"q\""));
  ASSERT_TRUE(doc.SetDouble("[29999].n", 0.1));
  for (bool indent : {false, true}) {
    for (bool escape : {false, true}) {
      const std::u16string wide = doc.ToTextWide(u"", indent, escape);
      ASSERT_GT(wide.size() * sizeof(char16_t), std::size_t{1} << 21) << indent << escape;
      EXPECT_EQ(wide.size(), SerializedSize(doc.GetRoot(), indent, escape)) << indent << escape;
      EXPECT_TRUE(wide == tovrel::GbkToWide(doc.ToText("", indent, escape))) << indent << escape;
    }
  }
}

TEST(JsonSerializer, EmptiedNodesWriteWhatIsLeft) {
  JsonDocument doc = Doc("{'n':1,'d':2.5e3,'b':true,'s':'x','z':null,'a':[1],'o':{'k':1}}");
  for (const char* p : {"n", "d", "b", "s", "z", "a", "o"}) doc.Empty(p);
  // Numbers become 0, still of their kind: the text stays JSON.
  EXPECT_EQ(Text(doc), "{'n':0,'d':0,'b':false,'s':'','z':null,'a':[],'o':{}}");
  EXPECT_EQ(doc.KindOf("d"), static_cast<int>(tovrel::JsonKind::Double));
  EXPECT_EQ(doc.GetLiteral("n"), "0");
  EXPECT_EQ(doc.GetLiteral("z"), "");
}

TEST(JsonPath, ParseTable) {
  struct {
    const char16_t* path;
    const char* steps;  // n:name i:index, separated by spaces
  } const rows[] = {
      {u"", ""},
      {u"a", "n:a"},
      {u"a.b.z", "n:a n:b n:z"},
      {u"a[0]", "n:a i:0"},
      {u"a[0].b", "n:a i:0 n:b"},
      {u"a[0]b", "n:a i:0 n:b"},
      {u"[2]", "i:2"},
      {u"a[1][2]", "n:a i:1 i:2"},
      {u"a..b", "n:a n:b"},
      {u".a.b", "n:a n:b"},
      {u"a\\.b", "n:a.b"},
      {u"a\\[1\\]", "n:a[1]"},
      {u"a[]", "n:a i:0"},
      {u"a[x]", "n:a i:0"},
      {u"a[-1]", "n:a i:-1"},
      {u"a[1", "n:a n:1"},
      {u"a]b", "n:b"},
      {u"...", ""},
      {u"a\\\\b", "n:a\\b"},
      {u"a\\qb", "n:a\\qb"},
      {u"a[ 7]", "n:a i:7"},
      {u"a\\", "n:a\\"},
      {u"x[1].", "n:x i:1"},
      {u"中[0]", "n:? i:0"},
  };
  for (const auto& r : rows) {
    std::string got;
    for (const PathSegment& s : ParsePath(r.path)) {
      if (!got.empty()) got += ' ';
      got += s.flags == PathSegment::kName ? "n:" + A(s.name) : "i:" + std::to_string(s.index);
    }
    EXPECT_EQ(got, r.steps) << A(r.path);
  }
}

TEST(JsonPath, ReadAndWriteWalks) {
  JsonDocument doc = Doc("{'x':[1],'o':{'p':1,'q':2},'n':5,'a.b':{'[1]':7}}");
  JsonNode* root = doc.GetRoot();
  EXPECT_EQ(ResolvePath(root, u""), root);
  EXPECT_EQ(ResolvePath(root, u"..."), root);
  EXPECT_EQ(ResolvePath(root, u"x[3]"), nullptr);
  EXPECT_EQ(ResolvePath(root, u"x[-1]"), nullptr);
  EXPECT_EQ(ResolvePath(root, u"o[1]")->value.i, 2);  // index on an object: member order
  EXPECT_EQ(ResolvePath(root, u"n.y"), nullptr);
  EXPECT_EQ(ResolvePath(root, u"a\\.b.\\[1\\]")->value.i, 7);
  EXPECT_EQ(ResolvePath(root, u"a.b"), nullptr);
  EXPECT_EQ(ResolvePath(nullptr, u"x"), nullptr);
  EXPECT_FALSE(PathExists(root, u""));
  EXPECT_FALSE(PathExists(root, u".."));
  EXPECT_TRUE(PathExists(root, u"x[0]"));
  EXPECT_FALSE(PathExists(root, u"x[1]"));

  JsonNode* made = ResolvePathForWrite(root, u"x[3]");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Text(doc, "x"), "[1,null,null,null]");
  EXPECT_EQ(made, ResolvePath(root, u"x[3]"));
  EXPECT_NE(ResolvePathForWrite(root, u"o[0]"), nullptr);
  EXPECT_EQ(Text(doc, "o"), "[null]");  // the object's members are lost to the index
  EXPECT_NE(ResolvePathForWrite(root, u"n.y"), nullptr);
  EXPECT_EQ(Text(doc, "n"), "{'y':null}");
  EXPECT_EQ(ResolvePathForWrite(root, u"z[-1].k"), nullptr);
  EXPECT_EQ(Text(doc, "z"), "[]");  // made an array before the index failed
  const std::u16string path = u"a\\.b";
  EXPECT_NE(ResolvePathForWrite(root, path), nullptr);
  EXPECT_EQ(path, u"a\\.b");  // the caller's path is not changed
}

}  // namespace
