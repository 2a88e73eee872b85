// The lenient parser: statuses, the grammar's leniencies and the token rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/gbk_offsets.h"
#include "json/tokens.h"
#include "json_test_util.h"
#include "platform/codepage.h"

namespace {

using namespace jsontest;
using tovrel::JsonKind;
using namespace tovrel::detail;

struct Row {
  const char* input;  // ' stands for "
  int status;
  const char* output;  // compact text of the target, ' for "
};

std::string Quoted(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '"') c = '\'';
  }
  return out;
}

const Row kTextRows[] = {
    // Plain JSON.
    {"{'a':1,'b':[true,false,null],'c':{'d':'x'}}", 0, "{'a':1,'b':[true,false,null],'c':{'d':'x'}}"},
    {" { 'a' : 1 , 'b' : [ 1 , 2 ] } ", 0, "{'a':1,'b':[1,2]}"},
    {"[]", 0, "[]"},
    {"[ \t\r\n ]", 0, "[]"},
    {"{}", 0, "{}"},
    {"[[[]]]", 0, "[[[]]]"},
    // Numbers keep their token inside a container.
    {"[1.50,1e3,-0,+3,007]", 0, "[1.50,1e3,-0,+3,007]"},
    // Outermost scalars get a literal formatted from their value.
    {"123", 0, "123"},
    {"1.50", 0, "1.5"},
    {" true ", 0, "true"},
    {"null", 0, "null"},
    {"   ", 0, ""},  // Raw with an empty literal
    {"}", 0, "}"},   // a lone closing brace is a raw token
    {"NaN", 0, "NaN"},
    // Quotes: single quotes, the other quote inside a string.
    // Unquoted names and raw tokens.
    {"{ name : value }", 0, "{'name':value}"},
    {"{a b:1}", 0, "{'a b':1}"},
    {"[True,0x1F,nan]", 0, "[True,0x1F,nan]"},
    // Duplicates: the last value at the first position.
    {"{'a':1,'b':2,'a':3}", 0, "{'a':3,'b':2}"},
    // Empty elements vanish; a trailing comma in an array fails.
    {"[1,,2]", 0, "[1,2]"},
    {"[,1]", 0, "[1]"},
    {"[1,]", -7, "[]"},
    {"[1, ]", -7, "[]"},
    // A trailing comma in an object adds an empty name with an empty raw value.
    {"{'a':1,}", 0, "{'a':1,'':}"},
    {"{'a':}", 0, "{'a':}"},
    // Failures.
    {"{", -5, ""},  // the lone brace became a raw token before failing
    {"[1", -5, ""},
    {"{'a':1},", -5, "{}"},
    {"[1:2]", -4, "[]"},
    {"[1,2:3]", -8, "[]"},
    {"{{}}", -4, "{}"},
    {"{'a':1,{}}", -4, "{}"},
    {"{'a':[1}", -4, "{}"},  // '}' closes the array, whose value has no name
    // Lenient structure.
    {"{[1]}", 0, "{'':[1]}"},
    {"{'a' 1}", 0, "{}"},
    {"[1,2}", 0, "{'':2}"},  // '}' closes the array as an object member
    {"{'a':1}{'b':2}", 0, "{'a':1,'b':2}"},
    {"{'a':1}[2]", 0, "[2]"},
    {"{'a':1}  junk", 0, "{'a':1}"},
    // Empty quoted member names are empty names.
    {"{'':1}", 0, "{'':1}"},
    {"{'':{'x':1}}", 0, "{'':{'x':1}}"},
    // Escapes: kept for the scan, unescaped in the value.
    {"['a\\'b']", 0, "['a\\'b']"},
    {"['a\\\\']", 0, "['a\\\\']"},
    {"['\\/\\b\\t\\n\\r\\f']", 0, "['\\/\\b\\t\\n\\r\\f']"},
    {"['\\u0041']", 0, "['\\\\u0041']"},
    // Names are trimmed and unescaped.
    {"{' a\\tb ':1}", 0, "{'a\\tb':1}"},
    // An outermost quoted text stays exactly as written, the rest ignored.
    {"'a\\nb' tail", 0, "'a\\\\nb'"},
    {"'unterminated", 0, "'unterminated"},
    // A second colon after a quoted value: the stale quoted length must not
    // reach past the text (the value is what lies before the brace).
    {"{'a':'bbbbbbbbbb':}", 0, "{'a':''}"},
    {"{'a':'bbbbbbbbbb': x}", 0, "{'a':' x'}"},
    // Slashes are ordinary: no comments.
    {"[1//x\n]", 0, "[1//x]"},
};

TEST(JsonParser, TableOfTexts) {
  for (const Row& row : kTextRows) {
    const ParseOutcome got = ParseAndWrite(U(row.input, true));
    EXPECT_EQ(got.status, row.status) << row.input;
    EXPECT_EQ(Quoted(got.text.c_str()), row.output) << row.input;
  }
}

// Plain JSON is read by a scan of its own, which gives up on anything else
// (the lenient scan then reads the text from its start): both must build the
// same tree. The texts are those of the table above, with " for ', and
// texts at the places where the plain scan accepts or gives up.
TEST(JsonParser, PlainScanAgreesWithTheLenientScan) {
  std::vector<std::string> texts;
  for (const Row& row : kTextRows) {
    std::string text = row.input;
    for (char& c : text) c = c == '\'' ? '"' : c;
    texts.push_back(text);
    texts.push_back(row.input);
  }
  const char* const more[] = {
      "{\"a\":{},\"b\":[],\"c\":[{}, []],\"\":{}}",
      "[0,-0,+1,.5,5.,1e5,1E-5,-1.25e+3,12345678901234567890,00012,1.0000000000000000000001,-]",
      "[1 2, tru, nul, True, 1.2.3, 0x10, 1e5e6]",
      "{\"a\" : \"x\" , \"b\"\r\n:\t[ \"y\" ]\n}\n",
      "{\"a\\\"b\":\"c\\\\d\\u0041\\n\\'\\/\"}",
      "[\"it's\", \"'\", \"\\'\"]",
      "{\"a\":1,\"b\":2,\"a\":{\"c\":3},\"b\":[4]}",
      "{\"a\":1]",
      "[1}",
      "{\"a\":[1}",
      "[\"a\"x]",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\":1,}",
      "[1,]",
      "[1,,2]",
      "[",
      "{\"a\":\"b",
      "\"str\"",
      "123",
      " ",
      "x{\"a\":1}",
      "{\"a\":1",
      "[1]x",
      "[1][2]",
      "{}[]",
      "\xEF\xBB\xBF{\"bom\":1}",
      "[1,\"a\":2]",
      "{\"a\":1 \"b\":2}",
      "[[[[[[1]]]]]]",
      // GBK: characters in names and strings, a trail byte that looks like a
      // backslash or quote, bytes that stand alone, a lead byte before the
      // closing quote, characters outside strings.
      "{\"\xC3\xFB\":\"\xD6\xB5\",\"k\":[\"\xB0\xA1\xB0\xA1\\n\xB0\xA1\"]}",
      "[\"\xD5\x5C\", \"\xD5\x22\"]",
      "[\"\x80\", \"\xFF\"]",
      "[\"\x81\"]",
      "[\"\x81\"\"]",
      "{\"a\":\xB0\xA1}",
      "[\xB0\xA1, 1]",
      "{\xB0\xA1:1}",
      // Control characters: blank to the lenient scan where it looks for an
      // empty element, kept in tokens otherwise.
      "[1,\x13]",
      "[\x04\x04]",
      "[1,\x13\x04 ]",
      "[1,\x04"
      "a]",
      "{\"a\":\x13}",
      "[1, \x7F]",
  };
  for (const char* text : more) texts.push_back(text);
  texts.push_back(std::string("{\"a\":\"b\0c\"}", 11));
  texts.push_back(std::string("{\"a\":1}\0{\"b\"}", 13));
  texts.push_back(std::string("[1,\0 2]", 7));
  for (const std::string& text : texts) ExpectPathsAgree(text, text);
}

// The same for every file of the public parsing test suite and for the
// benchmark files (real documents), read from the shared corpus (skipped
// when a clone has none, see CorpusFolder).
TEST(JsonParser, PlainAndLenientScansAgreeOnTheCorpus) {
  namespace fs = std::filesystem;
  const CorpusFolder corpus("JSONTestSuite");
  if (corpus.Missing()) FAIL() << corpus.why;
  if (corpus.Absent()) GTEST_SKIP() << corpus.why;
  const fs::path& root = corpus.root;
  int files = 0;
  for (const fs::path& dir : {root / "JSONTestSuite" / "test_parsing", root / "bench"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      ExpectPathsAgree(text.str(), entry.path().filename().string());
      ++files;
    }
  }
  EXPECT_GT(files, 300);
}

TEST(JsonParser, DecodeUnicodeAndBadEscapesStayInside) {
  tovrel::JsonDocument doc;
  ASSERT_TRUE(doc.ParseWide(u"{\"s\":\"\\u4E2D\",\"p\":\"\\uD83D\\uDE00\",\"n\":\"\\u4E2D\"}", true));
  EXPECT_EQ(doc.GetStringWide(u"s"), u"中");
  EXPECT_EQ(doc.GetStringWide(u"p"), u"\U0001F600");
  ASSERT_TRUE(doc.ParseWide(u"{\"s\":\"\\u4E2D\"}", false));
  EXPECT_EQ(doc.GetStringWide(u"s"), u"\\u4E2D");
  // Short and malformed escapes at the end of a value or the text: what
  // each gives, and where a scan that ends inside one gives up.
  struct {
    const char16_t* text;
    tovrel::JsonParseStatus status;
    std::size_t offset;
    JsonKind kind;
    const char16_t* tree;  // compact, without escapes
  } const rows[] = {
      {u"[\"\\u12\"]", tovrel::JsonParseStatus::Ok, 0, JsonKind::Array, u"[\"\\u12\"]"},  // kept as written
      {u"[\"\\u\"]", tovrel::JsonParseStatus::Ok, 0, JsonKind::Array, u"[\"\\u\"]"},
      {u"[\"\\uZZ1G\"]", tovrel::JsonParseStatus::Ok, 0, JsonKind::Array, u"[\"\x01\"]"},  // a digit ends each half
      {u"[\"\\", tovrel::JsonParseStatus::NoContainer, 3, JsonKind::Array, u"[]"},         // left open
      {u"[\"\\u12", tovrel::JsonParseStatus::NoContainer, 6, JsonKind::Array, u"[]"},
      {u"\"\\u", tovrel::JsonParseStatus::Ok, 0, JsonKind::Raw, u"\"\\u"},  // an outermost string left open is raw
  };
  for (const auto& r : rows) {
    EXPECT_EQ(doc.ParseWide(r.text, true), r.status == tovrel::JsonParseStatus::Ok) << A(r.text);
    EXPECT_EQ(doc.LastParseError().status, r.status) << A(r.text);
    EXPECT_EQ(doc.LastParseError().offset, r.offset) << A(r.text);
    EXPECT_EQ(doc.KindOf(""), static_cast<int>(r.kind)) << A(r.text);
    EXPECT_EQ(doc.ToTextWide(u"", false, false), r.tree) << A(r.text);
  }
  ASSERT_TRUE(doc.ParseWide(u"[\"a\\u0000b\"]", true));
  EXPECT_EQ(doc.GetStringWide(u"[0]"), u"a");  // texts end at their first zero
}

TEST(JsonParser, QuotesOfBothKinds) {
  tovrel::JsonDocument doc;
  ASSERT_TRUE(doc.ParseWide(u"{'a':\"it's\",b:'say \"hi\"','c':'\\q\\''}"));
  EXPECT_EQ(doc.GetStringWide(u"a"), u"it's");
  EXPECT_EQ(doc.GetStringWide(u"b"), u"say \"hi\"");
  EXPECT_EQ(doc.GetStringWide(u"c"), u"\\q\\'");  // unknown escapes keep their backslash
}

TEST(JsonParser, EmptyTextAndLoadRefillInPlace) {
  tovrel::JsonDocument doc;
  EXPECT_TRUE(doc.Parse(""));
  EXPECT_EQ(doc.ToText(), "{}");
  EXPECT_TRUE(doc.Load("{\"a\":1}"));
  tovrel::JsonDocument shared = doc;
  EXPECT_TRUE(doc.Load(""));  // empty text: nothing changes
  EXPECT_EQ(doc.ToText(), "{\"a\":1}");
  EXPECT_TRUE(doc.LoadWide(std::u16string(u"\0[9]", 4)));  // ends at its first zero: empty
  EXPECT_EQ(doc.ToText(), "{\"a\":1}");
  EXPECT_TRUE(doc.LoadWide(std::u16string(u"[3]\0[9]", 7)));
  EXPECT_EQ(doc.ToText(), "[3]");
  EXPECT_TRUE(doc.Load("[1,2]"));
  EXPECT_EQ(shared.ToText(), "[1,2]");  // refilled in place
  EXPECT_FALSE(doc.Load("[1,"));
  EXPECT_EQ(shared.KindOf(""), static_cast<int>(JsonKind::Array));  // emptied, kind kept
  EXPECT_EQ(shared.ToText(), "[]");
  EXPECT_TRUE(doc.Parse());  // a fresh root; the old one stays with `shared`
  EXPECT_EQ(doc.ToText(), "{}");
  EXPECT_EQ(shared.ToText(), "[]");
}

TEST(JsonParser, GbkTextIsConverted) {
  tovrel::JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"发送群消息\":12345,\"名\":\"中文\"}"));
  EXPECT_EQ(doc.GetInteger("发送群消息"), 12345);
  EXPECT_EQ(doc.GetString("名"), "中文");
  EXPECT_EQ(doc.GetStringWide(u"名"), u"中文");
}

TEST(JsonParser, DeepNestingNeedsNoMachineStack) {
  const std::size_t depth = 300000;
  std::u16string text(depth, u'[');
  text += u"1";
  text.append(depth, u']');
  tovrel::JsonDocument doc;
  ASSERT_TRUE(doc.ParseWide(text));
  EXPECT_EQ(doc.ToTextWide(), text);
  std::u16string objects;
  for (std::size_t i = 0; i < depth; ++i) objects += u"{\"a\":";
  objects += u"1";
  objects.append(depth, u'}');
  ASSERT_TRUE(doc.ParseWide(objects));
  EXPECT_EQ(doc.ToTextWide().size(), objects.size());
  doc.Clear();  // releases 300,000 levels
}

TEST(JsonTokens, ClassifyAndRead) {
  struct {
    const char* token;
    JsonKind kind;
  } const kinds[] = {
      {"null", JsonKind::Null},  {"true", JsonKind::Boolean}, {"false", JsonKind::Boolean}, {"Null", JsonKind::Raw},
      {"TRUE", JsonKind::Raw},   {"12", JsonKind::Integer},   {"-7", JsonKind::Integer},    {"+3", JsonKind::Integer},
      {"1.5", JsonKind::Double}, {".5", JsonKind::Double},    {"5.", JsonKind::Double},     {"1e5", JsonKind::Double},
      {"1-2", JsonKind::Double}, {"--1", JsonKind::Double},   {"1.2.3", JsonKind::Raw},     {"1e5e6", JsonKind::Raw},
      {"12a", JsonKind::Raw},    {"0x1F", JsonKind::Raw},     {"Infinity", JsonKind::Raw},  {"", JsonKind::Raw},
      {"1e+5-3", JsonKind::Raw},
  };
  for (const auto& k : kinds) EXPECT_EQ(ClassifyToken(U(k.token)), k.kind) << k.token;

  EXPECT_DOUBLE_EQ(ParseDouble(u"1.5"), 1.5);
  EXPECT_DOUBLE_EQ(ParseDouble(u"-2.5e2"), -250);
  EXPECT_DOUBLE_EQ(ParseDouble(u"25E-1"), 2.5);
  EXPECT_DOUBLE_EQ(ParseDouble(u"  3x"), 3);
  EXPECT_DOUBLE_EQ(ParseDouble(u""), 0);
  EXPECT_EQ(ParseInteger(u"-42"), -42);
  EXPECT_EQ(ParseInteger(u"12a"), 12);
  EXPECT_EQ(ParseInteger(u"9007199254740993"), 9007199254740992);  // through double arithmetic
  EXPECT_EQ(ParseInteger(u"99999999999999999999999"), INT64_MAX);  // beyond 64 bits: the end of the range
  EXPECT_EQ(ParseInteger(u"-99999999999999999999999"), INT64_MIN);
  EXPECT_EQ(TrimToken(u"\r\n\t x y \t"), u"x y");
}

// The number rules written out plainly in double arithmetic, as a reference.
double ReferenceDouble(std::u16string_view t) {
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
  double a = 0, divisor = 1;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') a = a * 10 + (t[i++] - u'0');
  if (i < t.size() && t[i] == u'.') {
    ++i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
      a = a * 10 + (t[i++] - u'0');
      divisor *= 10;
    }
  }
  return a * (neg ? -1.0 : 1.0) / divisor;
}

// Number tokens: edge shapes, then random signs, digits (up to 24) and points.
std::vector<std::u16string> NumberTokens() {
  std::vector<std::u16string> tokens = {u"0",
                                        u"-0",
                                        u"+7",
                                        u"007",
                                        u"-",
                                        u".",
                                        u"5.",
                                        u".5",
                                        u"-.5",
                                        u"1.2.3",
                                        u"1e5",
                                        u"9007199254740993",
                                        u"-9007199254740993.5",
                                        u"-65.613616999999977",
                                        u"0.1000000000000000000000001",
                                        u"1 2",
                                        u"abc",
                                        u"0.000",
                                        u"+.5",
                                        u"9999999999999999999",
                                        u"99999999999999999999",
                                        u"1234567890123456789",
                                        u"-0000000000000000001.5"};
  unsigned seed = 1;
  for (int t = 0; t < 20000; ++t) {
    std::u16string token;
    seed = seed * 1664525 + 1013904223;
    if (seed & 1) token += u'-';
    const int len = 1 + (seed >> 8) % 24;
    const int point = (seed >> 16) % 30;
    for (int k = 0; k < len; ++k) {
      seed = seed * 1664525 + 1013904223;
      if (k == point) token += u'.';
      token += static_cast<char16_t>(u'0' + (seed >> 24) % 10);
    }
    tokens.push_back(token);
  }
  return tokens;
}

// The general rules read a number of the plain shapes (no exponent) bit for
// bit as plain double arithmetic does, their shortcut of integer arithmetic
// below 2^53 included.
TEST(JsonTokens, GeneralRulesAgreeWithPlainArithmetic) {
  for (const std::u16string& token : NumberTokens()) {
    if (ClassifyToken(token) != JsonKind::Double || token.find(u'e') != std::u16string::npos) continue;
    const double got = ParseDouble(token);
    const double want = ReferenceDouble(token);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << A(token);
  }
}

// Inside containers, as array items (with blanks around some) and as member
// values, every number keeps its token exactly (in the text written and as
// its literal) and reads as the general rules read the token.
TEST(JsonParser, ContainedNumbersKeepTheirTokenAndValue) {
  const std::vector<std::u16string> tokens = NumberTokens();
  std::u16string array = u"[";
  std::u16string object = u"{";
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (k) array += u',';
    if (k) object += u',';
    array += k % 3 == 1 ? u" \t" + tokens[k] + u"\r\n " : tokens[k];
    object += u"\"m" + U(std::to_string(k)) + u"\":" + tokens[k];
  }
  array += u"]";
  object += u"}";
  for (const std::u16string& text : {array, object}) {
    tovrel::JsonDocument doc;
    ASSERT_TRUE(doc.ParseWide(text));
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      const std::u16string& token = tokens[k];
      const std::u16string path = text[0] == u'[' ? u"[" + U(std::to_string(k)) + u"]" : u"m" + U(std::to_string(k));
      ASSERT_EQ(doc.GetLiteralWide(path), token) << A(token);
      ASSERT_EQ(doc.ToTextWide(path), token) << A(token);
      const JsonKind kind = ClassifyToken(token);
      ASSERT_EQ(doc.KindOfWide(path), static_cast<int>(kind)) << A(token);
      if (kind == JsonKind::Double) {
        const double got = doc.GetDoubleWide(path);
        const double want = ParseDouble(token);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << A(token);
      }
      if (kind == JsonKind::Integer) {
        ASSERT_EQ(doc.GetIntegerWide(path), ParseInteger(token)) << A(token);
      }
    }
    // The whole text comes back as written, blanks aside.
    std::u16string compact;
    for (char16_t c : text) {
      if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') compact += c;
    }
    std::u16string written = doc.ToTextWide();
    std::erase(written, u' ');
    if (text[0] == u'[') {
      ASSERT_EQ(written, compact);
    }
  }
}

TEST(JsonTokens, Unescape) {
  struct {
    const char16_t* in;
    bool decode;
    const char16_t* out;
  } const rows[] = {
      {u"a\\\\b", false, u"a\\b"},
      {u"\\/", false, u"/"},
      {u"\\\"", false, u"\""},
      {u"\\'", false, u"\\'"},
      {u"\\b\\t\\n\\r\\f", false, u"\b\t\n\r\f"},
      {u"\\u4E2D", false, u"\\u4E2D"},
      {u"\\u4E2D", true, u"中"},
      {u"\\u4e2d!", true, u"中!"},
      {u"\\\\n", false, u"\\n"},
      {u"\\u12", true, u"\\u12"},
      {u"x\\", false, u"x\\"},
      {u"\\uZZ41", true, u"A"},
  };
  for (const auto& r : rows) {
    std::u16string text = r.in;
    UnescapeInPlace(text, r.decode);
    EXPECT_EQ(text, r.out) << A(r.in);
  }
}

TEST(JsonParser, BigIntegerKeepsDigitsButReadsThroughDouble) {
  tovrel::JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"n\":12345678901234567891}"));
  EXPECT_EQ(doc.GetLiteral("n"), "12345678901234567891");
  EXPECT_EQ(doc.GetInteger("n"), INT64_MAX);
  ASSERT_TRUE(doc.Parse("{\"n\":9007199254740993}"));
  EXPECT_EQ(doc.GetInteger("n"), 9007199254740992);
  EXPECT_EQ(doc.ToText(), "{\"n\":9007199254740993}");
}

}  // namespace

// Why and where a parse stopped: the status, and the offset of the character
// the scan gave up at (the length for containers left open), counted in
// bytes of the GBK text and in code units of the UTF-16 one. Chinese
// characters take two bytes in GBK, one unit in UTF-16; 乚, 乗 and 亇 end in
// the bytes of ']', '\' and '}', which must not count as those.
TEST(JsonParser, FailuresReportStatusAndOffset) {
  using tovrel::JsonParseStatus;
  struct {
    const char* gbk;
    const char16_t* wide;
    JsonParseStatus status;
    std::size_t gbkOffset;
    std::size_t wideOffset;
  } const rows[] = {
      {"{\"名\":[1,]}", u"{\"名\":[1,]}", JsonParseStatus::TrailingComma, 9, 8},
      {"[\"乚\",]", u"[\"乚\",]", JsonParseStatus::TrailingComma, 6, 5},
      {"[乚,]", u"[乚,]", JsonParseStatus::TrailingComma, 4, 3},
      {"[1", u"[1", JsonParseStatus::NoContainer, 2, 2},
      {"{\"名\":1", u"{\"名\":1", JsonParseStatus::NoContainer, 7, 6},
      {"{\"a\":亇", u"{\"a\":亇", JsonParseStatus::NoContainer, 7, 6},
      {"{\"名\":1},", u"{\"名\":1},", JsonParseStatus::NoContainer, 8, 7},
      {"名,", u"名,", JsonParseStatus::NoContainer, 2, 1},
      {"{{}}", u"{{}}", JsonParseStatus::NoMemberName, 1, 1},
      {"[\"名\":2]", u"[\"名\":2]", JsonParseStatus::NoMemberName, 5, 4},
      {"{\"名\":[1}", u"{\"名\":[1}", JsonParseStatus::NoMemberName, 8, 7},
      {"{\"乗\\\":1", u"{\"乗\\\":1", JsonParseStatus::NoContainer, 8, 7},
      {"[1,名:3]", u"[1,名:3]", JsonParseStatus::ColonInArray, 5, 4},
  };
  for (const auto& r : rows) {
    tovrel::JsonDocument doc;
    EXPECT_FALSE(doc.Parse(r.gbk)) << r.gbk;
    EXPECT_EQ(doc.LastParseError().status, r.status) << r.gbk;
    EXPECT_EQ(doc.LastParseError().offset, r.gbkOffset) << r.gbk;
    EXPECT_FALSE(doc.LoadWide(r.wide)) << r.gbk;
    EXPECT_EQ(doc.LastParseError().status, r.status) << r.gbk;
    EXPECT_EQ(doc.LastParseError().offset, r.wideOffset) << r.gbk;
  }
  // A success clears the record; each handle keeps its own, copies take it along.
  tovrel::JsonDocument doc;
  EXPECT_EQ(doc.LastParseError().status, JsonParseStatus::Ok);
  ASSERT_FALSE(doc.Load("[1,]"));
  const tovrel::JsonDocument copy = doc;
  ASSERT_TRUE(doc.Parse("{\"名\":[1]}"));
  EXPECT_EQ(doc.LastParseError().status, JsonParseStatus::Ok);
  EXPECT_EQ(doc.LastParseError().offset, 0u);
  EXPECT_EQ(copy.LastParseError().status, JsonParseStatus::TrailingComma);
  EXPECT_EQ(copy.LastParseError().offset, 3u);
}

// GBK text is read as bytes; bytes that are no valid GBK (a lead byte before
// a quote or a bracket, a lone lead byte, bytes no character starts with)
// must read exactly as the text the platform converts them to. So must runs
// of two-byte characters long enough to be skipped sixteen bytes at a time
// (the last rows): odd and even runs, second bytes that look like brackets
// or a backslash, bytes that stand alone inside a run.
TEST(JsonParser, InvalidGbkReadsAsItsConversion) {
  const std::string tail = ",\"sixteen bytes or more\"]";
  const std::string texts[] = {
      "{\"a\":\"\x81\"}",
      "{\"a\":\"\x81\",\"b\":1}",
      "[\x81]",
      "[\xFF,\x80,1]",
      "{\"\xAA\x7B\":1}",
      "[\"\x81",
      "[1,\x81]",
      "{\"x\":\xFE\x5D}",
      "{\"k\":\"\x81\\\\\"}",
      "\x81",
      "\"\x81\" tail",
      "{\"a\":[\"\x81\x7F\",2]}",
      "[\"\xB0\xA1\xB0\xA1\xB0\"" + tail,
      "[\"\xB0\xA1\x81\\\"" + tail,
      "[\xB0\xA1\xB0]" + tail,
      "[\xB0\xA1\xB0\x5D" + tail,
      "[\"" + std::string(40, '\xD6') + "\"" + tail,
      "[\"" + std::string(41, '\xD6') + "\"" + tail,
      "[\"\xC4\xE3\x80\xFF\xBA\xC3\"" + tail,
  };
  for (const std::string& text : texts) {
    tovrel::JsonDocument bytes, converted;
    const bool ok = bytes.Parse(text);
    EXPECT_EQ(ok, converted.ParseWide(tovrel::GbkToWide(text))) << text;
    EXPECT_EQ(bytes.ToTextWide(), converted.ToTextWide()) << text;
    EXPECT_EQ(bytes.LastParseError().status, converted.LastParseError().status) << text;
    if (!ok) {
      EXPECT_EQ(bytes.LastParseError().offset, tovrel::detail::GbkOffsetOfUnit(text, converted.LastParseError().offset))
          << text;
    }
  }
}
