// HostApi calling the substitute host's real stdcall functions in this
// process, and the real Tovrel.dll given bad API tables and bad texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host_functions.h"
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
  for (int round = 0; round < 200; ++round) {
    api_.Log("日志");
    api_.IsLoggedIn();
    api_.GetBotId();
    api_.GetBotName();
    api_.GetBotAppId();
    api_.SendGroupMessage("g", "文本", "", "m");
    api_.SendGroupArkThumbnail("1", "2", "3", "4", "5", "6", "7", "8");
    api_.SendGroupVoice("a");
    api_.SendGroupVideo("a", "b");
    api_.SendGroupRichMedia("a", "b", "c");
    api_.SendGroupMarkdown("g");
    api_.SendPrivateMessage("u", "t");
    api_.SendPrivateVoice("a");
    api_.SendPrivateVideo("a");
    api_.SendPrivateRichMedia("a");
    api_.SendPrivateMarkdown("u", "", "tpl");
    api_.SendChannelMessage("c", "t");
    api_.GetLatestMessageId();
    api_.SetLatestMessageId("最新");
    api_.RespondInteraction("e", -5);
    api_.GetFrameworkOnlineInfo();
    api_.GetCachedGroups();
    api_.RecallPrivateMessage("u", "m");
    api_.RecallGroupMessage("g", "m");
    api_.RecallChannelMessage("c", "m", true);
  }
  const std::vector<HostCall> calls = Record().Calls();
  ASSERT_EQ(calls.size(), 25u * 200u);
  EXPECT_EQ(Record().NullArgumentCount(), 0u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(calls[i].function, abi::kFunctionNames[i]);
  EXPECT_EQ(calls[0].arguments, Texts({"日志"}));
  EXPECT_EQ(calls[5].arguments, Texts({"g", "文本", "", "m"}));
  EXPECT_EQ(calls[6].arguments, Texts({"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(calls[8].arguments, Texts({"a", "b", ""}));
  EXPECT_EQ(calls[10].arguments, Texts({"g", "", "", "", "", ""}));
  EXPECT_EQ(calls[15].arguments, Texts({"u", "", "tpl", "", "", ""}));
  EXPECT_EQ(calls[16].arguments, Texts({"c", "t", "", ""}));
  EXPECT_EQ(calls[19].arguments, Texts({"e", "-5"}));
  EXPECT_EQ(calls[24].arguments, Texts({"c", "m", "1"}));

  // Results: texts copied, integers and logicals as the host gave them.
  EXPECT_EQ(api_.GetBotName(), "替身机器人");  // the queued reply was used up in round 1
  EXPECT_EQ(api_.GetLatestMessageId(), "最新");
  EXPECT_TRUE(api_.IsLoggedIn());
  EXPECT_EQ(api_.RecallGroupMessage("g", "m"), 1);
  Record().QueueReply(abi::kRecallChannelMessage, "-7");
  EXPECT_EQ(api_.RecallChannelMessage("c", "m"), -7);
}

TEST_F(HostApiBridgeTest, RepliesComeFromTheQueueThenTheDefault) {
  Record().QueueReply(abi::kSendGroupMessage, host::RateLimitReply());
  Record().QueueNullReply(abi::kSendGroupMessage);
  Record().QueueReply(abi::kSendGroupMessage, "");
  EXPECT_EQ(api_.SendGroupMessage("g", "1"), host::RateLimitReply());
  EXPECT_EQ(api_.SendGroupMessage("g", "2"), "");  // a null result is the empty text
  EXPECT_EQ(api_.SendGroupMessage("g", "3"), "");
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
      "{" + log + "}",                                                   // no such member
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
