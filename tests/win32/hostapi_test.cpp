// HostApi calling the substitute host's real stdcall functions in this
// process, and the real Tovrel.dll given bad API tables and bad texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host_functions.h"
#include "host_operation_cases.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "hostapi/host_api.h"
#include "plugin_session.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using host::HostRecord;
using tovrel::HostApi;
using Texts = std::vector<std::string>;

HostRecord& Record() { return HostRecord::Instance(); }

std::string Member(const char* name, const std::string& value) { return std::string("\"") + name + "\":" + value; }
std::string AddressText(const char* name) { return std::to_string(host::HostFunctionAddress(name)); }

class HostApiBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Record().Reset();
    ASSERT_TRUE(api_.LoadApiTable(host::ApiTableText()));
  }
  void TearDown() override { Record().Reset(); }
  HostApi api_;
};

TEST_F(HostApiBridgeTest, TheHostPublishesAllFunctionsInOrder) {
  const std::string table = host::ApiTableText();
  size_t at = 0;
  for (const char* name : abi::kFunctionNames) {
    const size_t found = table.find(std::string("\"") + name + "\":", at);
    ASSERT_NE(found, std::string::npos) << name;
    at = found;
    EXPECT_NE(host::HostFunctionAddress(name), 0u) << name;
    EXPECT_EQ(api_.AddressOf(name), host::HostFunctionAddress(name)) << name;
  }
}

// Every operation reaches the function of its name with its arguments in
// order; left-out texts arrive as empty texts, never as null pointers. Run
// many times over, so that a wrong calling convention would wreck the stack.
TEST_F(HostApiBridgeTest, EveryOperationReachesItsFunctionWithStdcall) {
  Record().QueueReply(abi::kGetBotName, "机器人甲");
  constexpr std::size_t kRounds = 200;
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (const hostcases::OperationCase& c : hostcases::kOperationCases) c.call(api_);
  }
  const std::vector<HostCall> calls = Record().Calls();
  const std::size_t perRound = std::size(hostcases::kOperationCases);
  ASSERT_EQ(calls.size(), perRound * kRounds);
  EXPECT_EQ(Record().NullArgumentCount(), 0u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const hostcases::OperationCase& c = hostcases::kOperationCases[i % perRound];
    ASSERT_EQ(calls[i].function, abi::NameOf(c.function)) << i;
    ASSERT_EQ(calls[i].arguments, c.arguments) << abi::NameOf(c.function);
  }

  // Results: texts copied, integers and logicals as the host gave them.
  EXPECT_EQ(api_.GetBotName(), "替身机器人");  // the queued reply was used up in round 1
  EXPECT_EQ(api_.GetLatestMessageId(), "最新");
  EXPECT_TRUE(api_.IsLoggedIn());
  Record().QueueReply(abi::kIsLoggedIn, "0");
  EXPECT_FALSE(api_.IsLoggedIn());
  Record().QueueReply(abi::kRecallGroupMessage, "1");
  EXPECT_EQ(api_.RecallGroupMessage("g", "m"), 1);
  Record().QueueReply(abi::kRecallChannelMessage, "-7");
  EXPECT_EQ(api_.RecallChannelMessage("c", "m"), -7);
}

// Every function of the list, also one without an operation of its own,
// reaches the substitute host's function of its name through HostApi::Call.
TEST_F(HostApiBridgeTest, EveryFunctionOfTheListIsReachedByItsName) {
  for (int round = 0; round < 20; ++round) {
    const std::uint64_t before = Record().LastSequence();
    const std::vector<hostcases::FunctionCall> expected = hostcases::CallEveryFunction(api_);
    const std::vector<HostCall> calls = Record().CallsSince(before);
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      ASSERT_EQ(calls[i].function, abi::NameOf(expected[i].function));
      ASSERT_EQ(calls[i].arguments, expected[i].arguments) << calls[i].function;
    }
  }
  EXPECT_EQ(Record().NullArgumentCount(), 0u);
}

TEST_F(HostApiBridgeTest, RepliesComeFromTheQueueThenTheDefault) {
  Record().QueueReply(abi::kSendGroupMessage, host::RateLimitReply());
  Record().QueueNullReply(abi::kSendGroupMessage);
  Record().QueueReply(abi::kSendGroupMessage, "");
  EXPECT_EQ(api_.SendGroupMessage("g", "1"), host::RateLimitReply());
  EXPECT_EQ(api_.SendGroupMessage("g", "2"), "");  // a null result is the empty text
  EXPECT_EQ(api_.SendGroupMessage("g", "3"), "");
  Record().SetMessageIds(false);
  EXPECT_EQ(api_.SendGroupMessage("g", "4"), host::SentReply());
  Record().SetDefaultReply(abi::kGetCachedGroups, std::nullopt);
  EXPECT_EQ(api_.GetCachedGroups(), "");
  Record().SetDefaultReply(abi::kLog, std::nullopt);
  EXPECT_EQ(api_.Log("x"), "");
  EXPECT_EQ(Record().Calls().size(), 6u);
}

TEST_F(HostApiBridgeTest, MarkdownKeyValuesBecomeTheParameterText) {
  api_.SendGroupMarkdown("g", "", "tpl", {"title", "标题\r\n ", "data1", "一", "data2", "二"}, "{}", "");
  api_.SendPrivateMarkdown("u", "", "tpl", {"title", "标题", "data1", "一", "data2"}, "{}", "");
  const std::vector<HostCall> calls = Record().Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].function, abi::kSendGroupMarkdown);
  EXPECT_EQ(calls[0].arguments[3],
            R"([{"key":"title","value":"标题\r\n "},{"key":"data1","value":"一"},{"key":"data2","value":"二"}])");
  EXPECT_EQ(calls[1].function, abi::kSendPrivateMarkdown);
  EXPECT_EQ(calls[1].arguments[3], "");  // five texts: no parameters, still sent
  EXPECT_EQ(calls[1].arguments[4], "{}");
}

// A slow reply holds up only its own caller: other threads reach the host
// meanwhile (broadcast workers send while a send elsewhere is pending).
TEST_F(HostApiBridgeTest, ASlowReplyDelaysOnlyItsCaller) {
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 400);
  std::atomic<bool> returned{false};
  std::thread slow([&] {
    api_.SendGroupMarkdown("g");
    returned = true;
  });
  ASSERT_TRUE(Record().WaitForCalls(abi::kSendGroupMarkdown, 1, 5000));
  api_.Log("meanwhile");
  EXPECT_FALSE(returned);
  EXPECT_EQ(Record().CallsTo(abi::kLog).size(), 1u);
  slow.join();
  EXPECT_TRUE(returned);
}

// Tables in which 发送群消息 has no usable address.
TEST(HostApiTableTest, NoUsableAddressCallsNothing) {
  Record().Reset();
  const std::string address = AddressText(abi::kSendGroupMessage);
  const std::string log = Member(abi::kLog, AddressText(abi::kLog));
  const Texts tables = {
      "{" + log + "}",                                                                // no such member
      "{" + log + "," + Member(abi::kSendGroupMessage, "\"" + address + "\"") + "}",  // quoted
      "{" + log + "," + Member(abi::kSendGroupMessage, "0") + "}",
      "[" + address + "]",
      "not json",
      "",
  };
  for (const std::string& table : tables) {
    HostApi api;
    api.LoadApiTable(table);
    EXPECT_EQ(api.SendGroupMessage("g", "t"), "") << table;
  }
  EXPECT_TRUE(Record().CallsTo(abi::kSendGroupMessage).empty());
  Record().Reset();
}

// The real DLL, loaded into this process as the host loads it.
class PluginBadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::RemoveTree(host::PluginSession::DataRoot());
    Record().Reset();
    std::string error;
    ASSERT_TRUE(plugin_.Load(testsupport::DllPath(), error)) << error;
  }
  void TearDown() override {
    plugin_.Unload();
    Record().Reset();
    testsupport::RemoveTree(host::PluginSession::DataRoot());
  }
  host::PluginSession plugin_;
};

TEST_F(PluginBadInputTest, BadApiTablesMakeEveryCommandCallNothing) {
  const std::string log = AddressText(abi::kLog);
  const Texts tables = {
      "not json at all",
      "{\"输出日志\":",
      "[" + log + "," + log + "]",
      "{\"输出日志\":0,\"发送群消息\":0,\"发送单聊消息\":0,\"取缓存全部群\":0}",
      "{\"输出日志\":\"" + log + "\"}",
      "\xFF\xFE\x81\x30{}",
      "{\"\x81\":1}",
  };
  for (const std::string& table : tables) {
    plugin_.Init(table);
    plugin_.Enable();
    EXPECT_EQ(plugin_.GroupMessage("10001", "20001", "#设置主人"), 1) << table;
    EXPECT_EQ(plugin_.GroupMessage("10001", "20001", "#设置主人 1234567890"), 1) << table;
    EXPECT_EQ(plugin_.FriendMessage("20001", "取缓存全部群"), 0) << table;
  }
  EXPECT_TRUE(Record().Calls().empty());
}

TEST_F(PluginBadInputTest, InvalidGbkAndHugeTextsPassWithoutHarm) {
  ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
  plugin_.Enable();
  const std::string invalid = "\x81\xFF\x80\xA1";  // no GBK characters
  // A code request from a sender whose ID is no valid GBK: passed on unchanged.
  EXPECT_EQ(plugin_.GroupMessage(invalid, invalid, "#设置主人", invalid), 1);
  std::vector<HostCall> sends = Record().CallsTo(abi::kSendGroupMessage);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].arguments[0], invalid);
  EXPECT_EQ(sends[0].arguments[3], invalid);

  // 1 MiB texts: a wrong code (answered at once, no hashing of a megabyte),
  // and plain chatter and commands from nobody in particular.
  const std::string huge(1 << 20, '7');
  EXPECT_EQ(plugin_.GroupMessage("10001", invalid, "#设置主人" + huge), 1);
  const std::vector<HostCall> wrong = Record().CallsTo(abi::kSendPrivateMessage);
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0].arguments[0], invalid);
  EXPECT_EQ(wrong[0].arguments[1], "验证码错误");
  const size_t before = Record().Calls().size();
  EXPECT_EQ(plugin_.GroupMessage("10001", "20001", huge + invalid), 0);
  EXPECT_EQ(plugin_.GroupMessage("10001", "20001", "发群聊" + huge), 0);
  EXPECT_EQ(plugin_.FriendMessage("20001", "取缓存全部群" + huge), 0);
  EXPECT_EQ(plugin_.GroupMessage(huge, huge, invalid + huge, huge), 0);
  EXPECT_EQ(Record().Calls().size(), before);
  EXPECT_EQ(Record().NullArgumentCount(), 0u);
}

}  // namespace
