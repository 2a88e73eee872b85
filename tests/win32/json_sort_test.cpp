// Sorting members under the system's own locale-aware comparison (lstrcmpW),
// and the code page 936 conversions of the JSON document's boundary.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/json_document.h"

namespace {

using tovrel::JsonDocument;

// The empty path selects the root object; its names come back in their current order, which is how
// the tests below see what a sort did.
std::vector<std::u16string> Names(const JsonDocument& doc) {
  std::vector<std::u16string> names;
  doc.MemberNamesWide(u"", names);
  return names;
}

TEST(JsonSortUnderWindows, ExampleAscendingAndDescending) {
  JsonDocument doc;
  ASSERT_TRUE(doc.ParseWide(u"{\"b\":1,\"a\":2,\"Z\":3}"));
  ASSERT_TRUE(doc.SortMembersWide(u""));
  // Code unit order would put Z (0x5A) before a (0x61); the locale's order ranks letters first and
  // case after, so Z comes last.
  EXPECT_EQ(Names(doc), (std::vector<std::u16string>{u"a", u"b", u"Z"}));
  ASSERT_TRUE(doc.SortMembersWide(u"", true));
  EXPECT_EQ(Names(doc), (std::vector<std::u16string>{u"Z", u"b", u"a"}));
  // The values must move with their names: a still holds 2 after two sorts.
  EXPECT_EQ(doc.GetIntegerWide(u"a"), 2);
}

TEST(JsonSortUnderWindows, ManyMembersMatchLstrcmpW) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse());
  std::vector<std::wstring> names;
  const wchar_t* stems[] = {L"apple", L"Apple", L"b", L"B", L"zeta", L"Zeta", L"中", L"文", L"item-", L"x_"};
  unsigned seed = 11;
  for (int i = 0; i < 2000; ++i) {
    // Unsigned wraparound makes the sequence the same on every run; the first seed is 3548745448,
    // so stem 8 gives "item-0".
    seed = seed * 1103515245 + 12345;
    // The index suffix keeps all names distinct, so no member overwrites another and the sizes can
    // be compared below.
    std::wstring name = stems[seed % 10] + std::to_wstring(i);
    names.push_back(name);
    ASSERT_TRUE(doc.SetIntegerWide(std::u16string(name.begin(), name.end()), i));
  }
  ASSERT_TRUE(doc.SortMembersWide(u""));
  const std::vector<std::u16string> got = Names(doc);
  ASSERT_EQ(got.size(), names.size());
  // Every neighbour pair is in lstrcmpW order, and nothing was lost.
  for (std::size_t i = 1; i < got.size(); ++i) {
    // wchar_t is 16 bits wide on Windows, so the UTF-16 units can be read in place.
    const auto* a = reinterpret_cast<const wchar_t*>(got[i - 1].c_str());
    const auto* b = reinterpret_cast<const wchar_t*>(got[i].c_str());
    EXPECT_LE(lstrcmpW(a, b), 0) << i;
  }
  std::vector<std::wstring> want = names;
  std::sort(want.begin(), want.end(),
            [](const std::wstring& a, const std::wstring& b) { return lstrcmpW(a.c_str(), b.c_str()) < 0; });
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Equality is judged by lstrcmpW because std::sort may leave names that compare equal in
    // either order.
    EXPECT_EQ(lstrcmpW(want[i].c_str(), reinterpret_cast<const wchar_t*>(got[i].c_str())), 0) << i;
  }
}

TEST(JsonCodePageUnderWindows, GbkBoundary) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"发送群消息\":305419896,\"名\":\"中文\"}"));
  EXPECT_EQ(doc.GetInteger("发送群消息"), 305419896);
  // Set through the narrow text, read as UTF-16: this checks the decoding itself, which a narrow
  // round trip could hide.
  EXPECT_EQ(doc.GetStringWide(u"名"), u"中文");
  EXPECT_EQ(doc.ToText("名"), "中文");
  EXPECT_EQ(doc.ToText(), "{\"发送群消息\":305419896,\"名\":\"中文\"}");
  EXPECT_EQ(doc.NewDouble(1e20).ToText(), doc.NewDouble(1e20).GetLiteral(""));
  EXPECT_EQ(doc.NewDouble(0.1).ToText(), "0.1");
}

}  // namespace
