// The portable parts of the commands: GBK text rules, the verification code
// and the given code, and the cached-group list.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/binding/verification_code.h"
#include "commands/broadcast/cached_groups.h"
#include "commands/text_rules.h"
#include "hostapi/host_abi.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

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

TEST(VerificationCodeTest, GivenCodeIsTheTextWithoutSpacesAfterTheWord) {
  struct Case {
    std::string text, code;
  };
  const Case cases[] = {
      {"#设置主人1234567890", "1234567890"},
      {"#设置主人 12345 67890 ", "1234567890"},
      {"#设置主人　0012　345678　", "0012345678"},
      {"#设置主人 ", ""},
      {"#设置主人abc", "abc"},
      {"#设置主人 #设置主人1", "#设置主人1"},  // only the first word goes
  };
  for (const Case& c : cases) EXPECT_EQ(GivenVerificationCode(c.text), c.code) << c.text;
}

TEST(VerificationCodeTest, FormatIsExactlyTenDigits) {
  for (const char* good : {"0000000000", "1234567890", "9999999999"}) EXPECT_TRUE(IsVerificationCodeFormat(good));
  for (const char* bad : {"", "123456789", "12345678901", "12345 6789", "123456789a", "１２３４５６７８９０"}) {
    EXPECT_FALSE(IsVerificationCodeFormat(bad)) << bad;
  }
}

TEST(VerificationCodeTest, DigitsComeFromUnbiasedBytes) {
  // Bytes 250 to 255 would favour 0 to 5: they are drawn again, never folded.
  std::vector<unsigned char> stream = {250, 255, 0, 9, 10, 249, 251, 123, 5, 199, 200, 77, 42};
  size_t next = 0;
  size_t requests = 0;
  auto scripted = [&](unsigned char* buffer, size_t size) {
    ++requests;
    for (size_t i = 0; i < size; ++i) buffer[i] = next < stream.size() ? stream[next++] : 252;
    return true;
  };
  EXPECT_EQ(VerificationCodeFrom(scripted), "0909359072");

  // A source that only ever yields rejected bytes for a while still ends.
  next = 0;
  stream.assign(100, 254);
  stream.insert(stream.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
  requests = 0;
  EXPECT_EQ(VerificationCodeFrom(scripted), "1234567890");
  EXPECT_GT(requests, 1u);

  EXPECT_EQ(VerificationCodeFrom([](unsigned char*, size_t) { return false; }), "");
}

TEST(VerificationCodeTest, SystemCodesAreTenDigitsAndDiffer) {
  std::set<std::string> codes;
  std::vector<int> digitCounts(10, 0);
  for (int i = 0; i < 200; ++i) {
    const std::string code = VerificationCodeFrom(
        [](unsigned char* buffer, std::size_t size) { return SystemEnv().FillRandom(buffer, size); });
    ASSERT_TRUE(IsVerificationCodeFormat(code)) << code;
    codes.insert(code);
    for (char c : code) ++digitCounts[c - '0'];
  }
  EXPECT_EQ(codes.size(), 200u);
  // 2000 digits: every digit appears (each is missing with chance about 1e-91).
  for (int d = 0; d < 10; ++d) EXPECT_GT(digitCounts[d], 0) << d;
}

TEST(VerificationCodeTest, ConstantTimeEqualsComparesWholeTexts) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("xbc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(ConstantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

// --- The cached-group list, read through a native host function ---------------

const char* g_groups = "";
const char* CachedGroups() { return g_groups; }

TEST(CachedGroupsTest, TheHostsArrayIsReadAsJson) {
  HostApi host;
  ASSERT_TRUE(host.LoadApiTable(std::string("{\"") + hostabi::kGetCachedGroups +
                                "\":" + std::to_string(reinterpret_cast<std::uintptr_t>(&CachedGroups)) + "}"));
  struct Case {
    const char* reply;
    std::optional<Texts> ids;  // nothing: no array of IDs
  };
  const Case cases[] = {
      {"[\"1\",\"2\",\"3\"]", Texts{"1", "2", "3"}},
      {"[\"1\", \"2\"]", Texts{"1", "2"}},  // white space between elements is JSON's, not the IDs'
      {" [ \" 1 \" ] ", Texts{" 1 "}},      // inside a string it is the ID's
      {"[1,2]", Texts{"1", "2"}},
      {"[144115218677563309,-5,1e3]", Texts{"144115218677563309", "-5", "1e3"}},  // literals as written
      {"[\"1\",\"1\",1,\"2\"]", Texts{"1", "2"}},                                 // each once, where it first stood
      {"[\"\",\"a\",\"\"]", Texts{"a"}},                                          // empty IDs skipped
      {"[\"a[b]\",\"c,d\",\"e\\\"f\",\"\\u4e00\"]", Texts{"a[b]", "c,d", "e\"f", "一"}},
      {"[\"123:\",\":456\"]", Texts{"123:", ":456"}},
      {"[]", Texts{}},
      {"", std::nullopt},
      {"[,,,]", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"[\"1\",null]", std::nullopt},
      {"[[\"1\"]]", std::nullopt},
      {"[\"1\",true]", std::nullopt},
      {"[\"1\",]", std::nullopt},
      {"\"1\"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CachedGroupIds(c.reply), c.ids) << c.reply;
    g_groups = c.reply;
    EXPECT_EQ(ParseCachedGroups(host), c.ids.value_or(Texts{})) << c.reply;
  }
  EXPECT_EQ(ParseCachedGroups(HostApi()), Texts{});  // no table: no host call, no groups
}

}  // namespace
