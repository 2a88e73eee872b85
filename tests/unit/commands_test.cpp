// The commands' shared GBK text rules (text_rules.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/text_rules.h"

namespace {

using namespace tovrel;
using Texts = std::vector<std::string>;

// "取" is C8 A1 and "啊" is B0 A1 in GBK: their second bytes look like the
// first byte of a full-width space (A1 A1) or of other characters.
TEST(TextRulesTest, SpacesOfBothWidthsGoOnlyAtCharacterBoundaries) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"#设置主人 12345 67890", "#设置主人1234567890"},
      {"  #设置主人　12　34  ", "#设置主人1234"},
      {"a\tb\r\nc", "a\tb\r\nc"},  // tabs and line breaks stay
      {"取\xA1\xA1啊", "取啊"},
      // C8 [A1 A1] B0 would be a full-width space if bytes were searched:
      // here it is the tail of 取 and the head of a character A1 B0.
      {"\xC8\xA1\xA1\xB0", "\xC8\xA1\xA1\xB0"},
      {"\xA1", "\xA1"},    // a lead byte at the end is one character
      {"\x81 ", "\x81 "},  // a lead byte takes the byte after it
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveSpaces(c.in), c.out) << c.in;
}

TEST(TextRulesTest, TypedWhiteSpaceGoesFromBothEndsOnlyAtCharacterBoundaries) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {" \t群发帮助\r\n", "群发帮助"},
      {"　群发帮助　", "群发帮助"},
      {"群 发\t帮助", "群 发\t帮助"},    // inside stays
      {"\v群发帮助\f", "\v群发帮助\f"},  // only the kinds people type
      // 取 is C8 A1: with a lone lead byte A1 after it, the last two bytes are
      // A1 A1 but no full-width space.
      {"\xC8\xA1\xA1", "\xC8\xA1\xA1"},
      {"啊\xA1\xA1", "啊"},
      {" \r\n　", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimTypedWhiteSpace(c.in), c.out) << c.in;
}

TEST(TextRulesTest, ReplaceAndSplitFollowCharacterBoundaries) {
  EXPECT_EQ(ReplaceFirst("a::b::c", "::", "|"), "a|b::c");
  EXPECT_EQ(ReplaceAll("[\"1\",\"2\"]", "\"", ""), "[1,2]");
  EXPECT_EQ(ReplaceFirst("abc", "", "x"), "abc");
  // "A1A1" occurs at byte 1 only across two characters.
  EXPECT_EQ(FindAtBoundary("\xC8\xA1\xA1\xB0", "\xA1\xA1"), std::string::npos);
  EXPECT_EQ(FindAtBoundary("x\xA1\xA1", "\xA1\xA1"), 1u);
  EXPECT_TRUE(StartsWith("#设置主人 1", "#设置主人"));
  EXPECT_FALSE(StartsWith("#设置主", "#设置主人"));

  struct Case {
    std::string text, separator;
    Texts parts;
  };
  const Case cases[] = {
      {"", ",", {}},
      {"a", ",", {"a"}},
      {"a,b", ",", {"a", "b"}},
      {"a,b,", ",", {"a", "b"}},           // a trailing separator adds nothing
      {",a,,b", ",", {"", "a", "", "b"}},  // leading and doubled ones add empty parts
      {"1:::::2::::::3", ":::::", {"1", "2", ":3"}},
      {"a\xB0:b", ":", {"a\xB0:b"}},  // B0 3A is one character: no split inside it
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, c.separator), c.parts) << c.text;
}

TEST(BroadcastTextRulesTest, SplittingKeepsInnerEmptyPartsAndDropsATrailingOne) {
  struct Case {
    const char* text;
    const char* separator;
    Texts parts;
  };
  const Case cases[] = {
      {"", "::", {}},
      {"abc", "::", {"abc"}},
      {"a::b::", "::", {"a", "b"}},
      {"::a", "::", {"", "a"}},
      {"a::::b", "::", {"a", "", "b"}},
      {"a:::b", "::", {"a", ":b"}},
      {"X,Y\\nZ", "\\n", {"X,Y", "Z"}},
      {"乗n\\n", "\\n", {"乗n"}},      // 乗 is 81 5C: its trail byte is no backslash
      {"a乕b[c", "[", {"a乕b", "c"}},  // 乕 is 81 5B
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, c.separator), c.parts) << c.text;
}

TEST(BroadcastTextRulesTest, TextToIntegerReadsTheLeadingNumberInEitherWidth) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"12", 12},
      {"  -7x", -7},
      {"+3", 3},
      {"１２", 12},
      {"－５", -5},
      {"＋８", 8},
      {"\t\r\n 4", 4},
      {"abc", 0},
      {"", 0},
      {"- 1", 0},
      {"1２3", 123},
      {"3.9", 3},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"　1", 0},  // a full-width space is no white space
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << c.text;
}

TEST(BroadcastTextRulesTest, JsonEscapingTouchesQuotesBackslashesAndControlsOnly) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {
      {"https://a.b/c?d=1", "https://a.b/c?d=1"},  // a slash stays plain
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {"l1\r\nl2\t\b\f", "l1\\r\\nl2\\t\\b\\f"},
      {"\x01\x1f", "\\u0001\\u001f"},
      {"乗\"", "乗\\\""},  // the trail byte 5C of 乗 stays one byte
      {"中文", "中文"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeJsonText(c.text), c.escaped) << c.text;
}

}  // namespace
