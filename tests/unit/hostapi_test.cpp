// HostApi natively: the Markdown parameter text, and every host operation
// calling native functions through an API table of their addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hostapi/host_abi.h"
#include "hostapi/host_api.h"

namespace {

namespace abi = tovrel::hostabi;
using tovrel::HostApi;
using tovrel::MarkdownParameterText;

// --- The parameter text of the Markdown sends ---------------------------------

TEST(MarkdownParameterTextTest, PairsBecomeAnArrayOfKeyValueObjects) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{"title"}, ""},
      {{"a", "1", "b", "2", "c"}, ""},  // odd: no parameters, the send still goes ahead
      {{"a", "1"}, R"([{"key":"a","value":"1"}])"},
      {{"title", "T", "data1", "D1", "data2", "D2"},
       R"([{"key":"title","value":"T"},{"key":"data1","value":"D1"},{"key":"data2","value":"D2"}])"},
      // Escaped as JSON strings; Chinese stays as it is.
      {{"title", "活动\r\n ", "q", "say \"hi\" a/b\\"},
       R"([{"key":"title","value":"活动\r\n "},{"key":"q","value":"say \"hi\" a\/b\\"}])"},
      {{"", ""}, R"([{"key":"","value":""}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkdownParameterText(c.items), c.text) << "items: " << c.items.size();
  }
}

// --- Host operations against native functions ---------------------------------

// What the native stand-ins of the host functions received.
struct Received {
  int function = -1;  // index in abi::kFunctionNames
  std::vector<std::string> arguments;
  int nullArguments = 0;
};
std::vector<Received> g_calls;
// The answer each stand-in gives: a text in this buffer, or null.
char g_answer[64];
bool g_answerNull = false;

void Record(int function, std::initializer_list<const char*> texts, std::vector<std::string> integers = {}) {
  Received r;
  r.function = function;
  for (const char* t : texts) {
    if (t == nullptr) ++r.nullArguments;
    r.arguments.push_back(t != nullptr ? t : "");
  }
  for (std::string& i : integers) r.arguments.push_back(std::move(i));
  g_calls.push_back(std::move(r));
}
abi::Text Answer() { return g_answerNull ? nullptr : g_answer; }

template <int I> abi::Text Text0() { Record(I, {}); return Answer(); }
template <int I> abi::Text Text1(abi::Text a) { Record(I, {a}); return Answer(); }
template <int I> abi::Text Text3(abi::Text a, abi::Text b, abi::Text c) { Record(I, {a, b, c}); return Answer(); }
template <int I> abi::Text Text4(abi::Text a, abi::Text b, abi::Text c, abi::Text d) {
  Record(I, {a, b, c, d});
  return Answer();
}
template <int I> abi::Text Text6(abi::Text a, abi::Text b, abi::Text c, abi::Text d, abi::Text e, abi::Text f) {
  Record(I, {a, b, c, d, e, f});
  return Answer();
}
template <int I>
abi::Text Text8(abi::Text a, abi::Text b, abi::Text c, abi::Text d, abi::Text e, abi::Text f, abi::Text g,
                abi::Text h) {
  Record(I, {a, b, c, d, e, f, g, h});
  return Answer();
}
template <int I> abi::Text TextInteger(abi::Text a, abi::Integer n) {
  Record(I, {a}, {std::to_string(n)});
  return Answer();
}
template <int I> abi::Logical Logical0() { Record(I, {}); return 1; }
template <int I> void Void1(abi::Text a) { Record(I, {a}); }
template <int I> abi::Integer Integer2(abi::Text a, abi::Text b) { Record(I, {a, b}); return 40 + I; }
template <int I> abi::Integer Integer2Logical(abi::Text a, abi::Text b, abi::Logical l) {
  Record(I, {a, b}, {std::to_string(l)});
  return 40 + I;
}

template <typename Fn>
std::uintptr_t Address(Fn fn) {
  return reinterpret_cast<std::uintptr_t>(fn);
}

// The addresses, in the published order, each checked against its shape.
std::vector<std::uintptr_t> Addresses() {
  return {
      Address<abi::TextFn1>(&Text1<0>),      Address<abi::LogicalFn0>(&Logical0<1>),
      Address<abi::TextFn0>(&Text0<2>),      Address<abi::TextFn0>(&Text0<3>),
      Address<abi::TextFn0>(&Text0<4>),      Address<abi::TextFn4>(&Text4<5>),
      Address<abi::TextFn8>(&Text8<6>),      Address<abi::TextFn3>(&Text3<7>),
      Address<abi::TextFn3>(&Text3<8>),      Address<abi::TextFn3>(&Text3<9>),
      Address<abi::TextFn6>(&Text6<10>),     Address<abi::TextFn4>(&Text4<11>),
      Address<abi::TextFn3>(&Text3<12>),     Address<abi::TextFn3>(&Text3<13>),
      Address<abi::TextFn3>(&Text3<14>),     Address<abi::TextFn6>(&Text6<15>),
      Address<abi::TextFn4>(&Text4<16>),     Address<abi::TextFn0>(&Text0<17>),
      Address<abi::VoidFn1>(&Void1<18>),     Address<abi::TextTextIntegerFn>(&TextInteger<19>),
      Address<abi::TextFn0>(&Text0<20>),     Address<abi::TextFn0>(&Text0<21>),
      Address<abi::IntegerFn2>(&Integer2<22>), Address<abi::IntegerFn2>(&Integer2<23>),
      Address<abi::IntegerFn2Logical>(&Integer2Logical<24>),
  };
}

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// A table of every function, with `skip` left out.
std::string TableText(int skip = -1) {
  const std::vector<std::uintptr_t> addresses = Addresses();
  std::string text = "{";
  for (int i = 0; i < abi::kFunctionCount; ++i) {
    if (i == skip) continue;
    if (text.size() > 1) text += ",";
    text += Quoted(abi::kFunctionNames[i]) + ":" + std::to_string(addresses[i]);
  }
  return text + "}";
}

// Calls all 25 operations, optional arguments left out where there are any.
void CallEveryOperation(const HostApi& api, std::vector<std::string>& texts, std::vector<std::int64_t>& numbers) {
  texts = {
      api.Log("L"),
      api.GetBotId(),
      api.GetBotName(),
      api.GetBotAppId(),
      api.SendGroupMessage("g", "t"),
      api.SendGroupArkThumbnail("1", "2", "3", "4", "5", "6", "7", "8"),
      api.SendGroupVoice("v"),
      api.SendGroupVideo("v"),
      api.SendGroupRichMedia("r"),
      api.SendGroupMarkdown("g"),
      api.SendPrivateMessage("u", "t"),
      api.SendPrivateVoice("v"),
      api.SendPrivateVideo("v"),
      api.SendPrivateRichMedia("r"),
      api.SendPrivateMarkdown("u"),
      api.SendChannelMessage("c1", "c2"),
      api.GetLatestMessageId(),
      api.RespondInteraction("e", 7),
      api.GetFrameworkOnlineInfo(),
      api.GetCachedGroups(),
  };
  api.SetLatestMessageId("id");
  numbers = {api.IsLoggedIn(), api.RecallPrivateMessage("a", "b"), api.RecallGroupMessage("a", "b"),
             api.RecallChannelMessage("a", "b")};
}

class HostApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    std::strcpy(g_answer, "reply");
    g_answerNull = false;
  }
  HostApi api_;
};

TEST_F(HostApiTest, EveryOperationCallsItsFunctionWithItsArgumentsInOrder) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  std::vector<std::string> texts;
  std::vector<std::int64_t> numbers;
  CallEveryOperation(api_, texts, numbers);
  ASSERT_EQ(g_calls.size(), 25u);
  std::vector<bool> seen(25, false);
  for (const Received& r : g_calls) {
    seen[r.function] = true;
    EXPECT_EQ(r.nullArguments, 0) << abi::kFunctionNames[r.function];
  }
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(seen[i]) << abi::kFunctionNames[i];
  for (const std::string& t : texts) EXPECT_EQ(t, "reply");
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 62, 63, 64}));

  auto argumentsOf = [](int function) {
    for (const Received& r : g_calls) {
      if (r.function == function) return r.arguments;
    }
    return std::vector<std::string>{};
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(argumentsOf(0), V({"L"}));
  EXPECT_EQ(argumentsOf(5), V({"g", "t", "", ""}));  // left out: empty texts
  EXPECT_EQ(argumentsOf(6), V({"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(argumentsOf(7), V({"v", "", ""}));
  EXPECT_EQ(argumentsOf(10), V({"g", "", "", "", "", ""}));
  EXPECT_EQ(argumentsOf(16), V({"c1", "c2", "", ""}));
  EXPECT_EQ(argumentsOf(18), V({"id"}));
  EXPECT_EQ(argumentsOf(19), V({"e", "7"}));
  EXPECT_EQ(argumentsOf(24), V({"a", "b", "0"}));
}

TEST_F(HostApiTest, MarkdownSendsPassTheParameterTextInFourthPlace) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  api_.SendGroupMarkdown("g", "2nd", "tpl", {"k1", "v1", "k2", "v2"}, "{}", "6th");
  api_.SendPrivateMarkdown("u", "", "tpl", {"k1", "v1", "odd"}, "{\"rows\":[]}");
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].arguments, (std::vector<std::string>{
                                      "g", "2nd", "tpl", R"([{"key":"k1","value":"v1"},{"key":"k2","value":"v2"}])",
                                      "{}", "6th"}));
  EXPECT_EQ(g_calls[1].arguments, (std::vector<std::string>{"u", "", "tpl", "", "{\"rows\":[]}", ""}));
}

TEST_F(HostApiTest, NullAndEmptyResultsAreTheEmptyTextAndResultsAreCopies) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  g_answerNull = true;
  EXPECT_EQ(api_.SendGroupMessage("g", "t"), "");
  EXPECT_EQ(api_.GetCachedGroups(), "");
  g_answerNull = false;
  g_answer[0] = '\0';
  EXPECT_EQ(api_.Log("x"), "");
  std::strcpy(g_answer, "first");
  const std::string copy = api_.GetBotName();
  std::strcpy(g_answer, "later");  // the host reuses its buffer
  EXPECT_EQ(copy, "first");
}

// Tables in which the function has no usable address: nothing is called.
TEST_F(HostApiTest, NoUsableAddressCallsNothing) {
  const std::string address = std::to_string(Addresses()[5]);
  const std::string name = Quoted(abi::kSendGroupMessage);
  struct Case {
    const char* what;
    std::string table;
    bool loads;
  };
  const Case cases[] = {
      {"member missing", TableText(5), true},
      {"address quoted", "{" + name + ":\"" + address + "\"}", true},
      {"address 0", "{" + name + ":0}", true},
      {"address null", "{" + name + ":null}", true},
      {"address an object", "{" + name + ":{\"a\":" + address + "}}", true},
      {"array", "[" + address + "," + address + "]", true},
      {"a longer name", "{\"发送群消息1\":" + address + "}", true},
  };
  for (const Case& c : cases) {
    HostApi api;
    g_calls.clear();
    EXPECT_EQ(api.LoadApiTable(c.table), c.loads) << c.what;
    EXPECT_EQ(api.SendGroupMessage("g", "t"), "") << c.what;
    EXPECT_EQ(api.AddressOf(abi::kSendGroupMessage), 0u) << c.what;
    EXPECT_TRUE(g_calls.empty()) << c.what;
  }
}

TEST_F(HostApiTest, WithoutATableOrWithABadOneNothingIsCalled) {
  std::vector<std::string> texts;
  std::vector<std::int64_t> numbers;
  CallEveryOperation(api_, texts, numbers);  // no table loaded yet
  for (const char* bad : {"not json", "{\"输出日志\":", "\xFF\xFE\x81", ""}) {
    api_.LoadApiTable(bad);
    CallEveryOperation(api_, texts, numbers);
  }
  EXPECT_TRUE(g_calls.empty());
  for (const std::string& t : texts) EXPECT_EQ(t, "");
  for (std::int64_t n : numbers) EXPECT_EQ(n, 0);
}

TEST_F(HostApiTest, AddressesAreLookedUpAtEveryCall) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  const HostApi copy = api_;  // shares the table
  EXPECT_NE(copy.AddressOf(abi::kLog), 0u);
  // A later load refills the same table: the function is gone for both.
  ASSERT_TRUE(api_.LoadApiTable(TableText(0)));
  copy.Log("x");
  api_.Log("x");
  EXPECT_TRUE(g_calls.empty());
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  copy.Log("x");
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(HostApiTest, TextsPassThroughUnchanged) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  const std::string invalidGbk = "\x81\xFF\x80 \xA1";
  const std::string big(1 << 20, 'x');
  api_.SendGroupMessage(invalidGbk, big, "\r\n", "m");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].arguments[0], invalidGbk);
  EXPECT_EQ(g_calls[0].arguments[1], big);
  EXPECT_EQ(g_calls[0].arguments[2], "\r\n");
}

// A host that calls Init again while broadcast workers still look addresses
// up: every lookup sees either the old table or the new one, never a table
// half refilled (a fault here shows as a crash or an ASan report).
TEST_F(HostApiTest, LookupsOverlapAReloadOfTheTable) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  const std::uintptr_t logAddress = api_.AddressOf(abi::kLog);
  const std::string withoutLog = TableText(0);
  const std::string full = TableText();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::uintptr_t a = api_.AddressOf(abi::kLog);
        if (a != 0 && a != logAddress) ++torn;
      }
    });
  }
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(api_.LoadApiTable(i % 2 ? full : withoutLog));
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
