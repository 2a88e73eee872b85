// HostApi natively: the Markdown parameter text, and every host operation
// calling native stand-ins (one per host function, made from the host's list)
// through an API table of their addresses.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "host_operation_cases.h"
#include "hostapi/host_abi.h"
#include "hostapi/host_api.h"
#include "hostapi/host_stand_ins.h"

namespace {

namespace abi = tovrel::hostabi;
using abi::Function;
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

// What the native stand-ins of the host functions received, and answered.
struct Received {
  Function function{};
  std::vector<std::string> arguments;  // texts; integers and logicals in decimal
  int nullArguments = 0;
  std::string answer;  // as HostApi shows it: the text ("" for null), the number
};
std::vector<Received> g_calls;
// The answer of each stand-in with a text result: a text in this buffer, or
// null. One with an integer result answers 40 + its index, one with a logical
// result true.
char g_answer[64];
bool g_answerNull = false;

struct Recorder {
  static void Add(Received& r, abi::Text text) {
    if (text == nullptr) ++r.nullArguments;
    r.arguments.push_back(text != nullptr ? text : "");
  }
  static void Add(Received& r, abi::Integer value) { r.arguments.push_back(std::to_string(value)); }
  static void Add(Received& r, abi::Logical value) { Add(r, static_cast<abi::Integer>(value)); }

  template <typename Result, typename... Arguments>
  static Result Answer(Function function, Arguments... arguments) {
    Received& r = g_calls.emplace_back();
    r.function = function;
    (Add(r, arguments), ...);
    if constexpr (std::is_same_v<Result, abi::Text>) {
      r.answer = g_answerNull ? "" : g_answer;
      return g_answerNull ? nullptr : g_answer;
    } else if constexpr (std::is_same_v<Result, abi::Logical>) {
      r.answer = "1";
      return abi::Logical::kTrue;
    } else if constexpr (std::is_same_v<Result, abi::Integer>) {
      const abi::Integer answer = 40 + abi::IndexOf(function);
      r.answer = std::to_string(answer);
      return answer;
    }
  }
};

const std::array<std::uintptr_t, abi::kFunctionCount> kAddresses = abi::StandInAddresses<Recorder>();

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// A table of every function, or of all but one.
std::string TableText() { return abi::ApiTableText(kAddresses); }
std::string TableWithout(Function leftOut) { return abi::ApiTableText(kAddresses, abi::IndexOf(leftOut)); }

// Calls every operation, by its name and through HostApi::Call; their results.
std::vector<std::string> CallEveryOperation(const HostApi& api) {
  std::vector<std::string> results;
  for (const hostcases::OperationCase& c : hostcases::kOperationCases) results.push_back(c.call(api));
  for (const hostcases::FunctionCall& call : hostcases::CallEveryFunction(api)) results.push_back(call.result);
  return results;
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

// Each operation calls its own function once, with its arguments in order and
// none of them null (left-out arguments are empty texts), and returns what
// the function answered.
TEST_F(HostApiTest, EveryOperationCallsItsFunctionWithItsArgumentsInOrder) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  for (const hostcases::OperationCase& c : hostcases::kOperationCases) {
    const char* name = abi::NameOf(c.function);
    g_calls.clear();
    const std::string result = c.call(api_);
    ASSERT_EQ(g_calls.size(), 1u) << name;
    EXPECT_EQ(g_calls[0].function, c.function) << name;
    EXPECT_EQ(g_calls[0].arguments, c.arguments) << name;
    EXPECT_EQ(g_calls[0].nullArguments, 0) << name;
    EXPECT_EQ(result, g_calls[0].answer) << name;
  }
  EXPECT_EQ(api_.Log("L"), "reply");
  EXPECT_TRUE(api_.IsLoggedIn());
  EXPECT_EQ(api_.RecallGroupMessage("g", "m"), 40 + abi::IndexOf(Function::RecallGroupMessage));
}

// Every function of the list, also one without an operation of its own, is
// found by its name and called with its arguments through HostApi::Call.
TEST_F(HostApiTest, EveryFunctionOfTheListIsCalledByItsName) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  const std::vector<hostcases::FunctionCall> calls = hostcases::CallEveryFunction(api_);
  ASSERT_EQ(calls.size(), g_calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const char* name = abi::NameOf(calls[i].function);
    EXPECT_EQ(calls[i].function, abi::FunctionAt(static_cast<int>(i))) << name;
    EXPECT_EQ(g_calls[i].function, calls[i].function) << name;
    EXPECT_EQ(g_calls[i].arguments, calls[i].arguments) << name;
    EXPECT_EQ(g_calls[i].nullArguments, 0) << name;
    EXPECT_EQ(calls[i].result, g_calls[i].answer) << name;
  }
}

TEST_F(HostApiTest, MarkdownSendsPassTheParameterTextInFourthPlace) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  api_.SendGroupMarkdown("g", "2nd", "tpl", {"k1", "v1", "k2", "v2"}, "{}", "6th");
  api_.SendPrivateMarkdown("u", "", "tpl", {"k1", "v1", "odd"}, "{\"rows\":[]}");
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].arguments,
            (std::vector<std::string>{"g", "2nd", "tpl", R"([{"key":"k1","value":"v1"},{"key":"k2","value":"v2"}])",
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
  const std::string address = std::to_string(kAddresses[abi::IndexOf(Function::SendGroupMessage)]);
  const std::string name = Quoted(abi::kSendGroupMessage);
  struct Case {
    const char* what;
    std::string table;
    bool loads;
  };
  const Case cases[] = {
      {"member missing", TableWithout(Function::SendGroupMessage), true},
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

// Results are then the empty text, 0 or false.
TEST_F(HostApiTest, WithoutATableOrWithABadOneNothingIsCalled) {
  std::vector<std::string> results = CallEveryOperation(api_);  // no table loaded yet
  for (const char* bad : {"not json", "{\"输出日志\":", "\xFF\xFE\x81", ""}) {
    api_.LoadApiTable(bad);
    for (std::string& result : CallEveryOperation(api_)) results.push_back(std::move(result));
  }
  EXPECT_TRUE(g_calls.empty());
  for (const std::string& result : results) EXPECT_TRUE(result.empty() || result == "0") << result;
}

TEST_F(HostApiTest, AddressesAreLookedUpAtEveryCall) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  const HostApi copy = api_;  // shares the table
  EXPECT_NE(copy.AddressOf(abi::kLog), 0u);
  // A later load refills the same table: the function is gone for both.
  ASSERT_TRUE(api_.LoadApiTable(TableWithout(Function::Log)));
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
// half refilled (a fault here shows as a crash or an ASan report). The
// readers yield after each lookup, so that the reloads get their turns (the
// lock lets readers in ahead of a waiting writer).
TEST_F(HostApiTest, LookupsOverlapAReloadOfTheTable) {
  ASSERT_TRUE(api_.LoadApiTable(TableText()));
  const std::uintptr_t logAddress = api_.AddressOf(abi::kLog);
  const std::string withoutLog = TableWithout(Function::Log);
  const std::string full = TableText();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::uintptr_t a = api_.AddressOf(abi::kLog);
        if (a != 0 && a != logAddress) ++torn;
        std::this_thread::yield();
      }
    });
  }
  int loaded = 0;
  for (int i = 0; i < 300; ++i) loaded += api_.LoadApiTable(i % 2 ? full : withoutLog) ? 1 : 0;
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(loaded, 300);
  EXPECT_EQ(torn, 0);
}

}  // namespace
