// The broadcasts, the template reply and the group count end to end: the real
// Tovrel.dll loaded into this process, which acts as the substitute host (its
// functions, its record, its data folder beside this program). Every
// keyboard and parameter text the host receives is read back by a strict
// JSON parser.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_support.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/start.h"
#include "commands/command_context.h"
#include "commands/timed/schedule_store.h"
#include "host_functions.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "hostapi/host_api.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/ini.h"
#include "platform/key_derivation.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using broadcasttest::Json;
using broadcasttest::ParseStrict;
using broadcasttest::Utf8;
using host::HostCall;
using host::HostRecord;
using host::PluginSession;
using testsupport::kGroup;
using testsupport::kOwner;
using testsupport::Only;
using testsupport::Record;
using Texts = std::vector<std::string>;

constexpr const char* kPlain = "纯文本";
constexpr const char* kMarkdown = "Markdown";
// Eight fields: title, two data texts, two rows of labels, three data
// entries, the first button's visited label, action type and style.
constexpr const char* kFields =
    "周末活动::今晚八点::欢迎::报名,详情\\n客服::https://a.cn/j,https://a.cn/i,https://a.cn/h::已报名::1::3";
// The parameter text expected for kFields: its first three fields under the keys title, data1 and
// data2, each value followed by CR, LF and a space. The doubled backslashes keep the line break as
// a JSON escape, since the tests compare the raw text and not a parsed value.
constexpr const char* kParams =
    "[{\"key\":\"title\",\"value\":\"周末活动\\r\\n \"},{\"key\":\"data1\",\"value\":\"今晚八点\\r\\n \"},"
    "{\"key\":\"data2\",\"value\":\"欢迎\\r\\n \"}]";

// Takes argument 0, the recipient in each of the send functions, and keeps the order of the calls.
// Workers send in no fixed order, so tests in worker mode sort the result before comparing it.
Texts Targets(const std::vector<HostCall>& calls) {
  Texts targets;
  for (const HostCall& call : calls) targets.push_back(call.arguments.at(0));
  return targets;
}

class BroadcastTest : public broadcasttest::BroadcastFixture {
 protected:
  void SetUp() override {
    BroadcastFixture::SetUp();
    if (HasFatalFailure()) return;
    Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\"]");
    Settings(kMarkdown);
  }

  void TearDown() override {
    Settle();  // workers still sending
    // Every template message the host received carries strict JSON.
    for (const HostCall& call : Record().Calls()) {
      if (call.function != abi::kSendGroupMarkdown && call.function != abi::kSendPrivateMarkdown) continue;
      EXPECT_TRUE(broadcasttest::IsStrictJson(call.arguments.at(3))) << call.arguments.at(3);
      EXPECT_TRUE(broadcasttest::IsStrictJson(call.arguments.at(4))) << call.arguments.at(4);
    }
    EXPECT_EQ(Record().NullArgumentCount(), 0u);
    Finish();
  }

  // A group message from the master; what the host heard until it fell
  // quiet, but for the lines of its log (the broadcasts' own tests read them).
  std::vector<HostCall> MasterHeard(const std::string& text) {
    const std::uint64_t mark = Record().LastSequence();
    EXPECT_EQ(Master(text), 0) << text;
    returned_ = WithoutLog(Record().CallsSince(mark));
    broadcasttest::WaitForQuiet();
    return WithoutLog(Record().CallsSince(mark));
  }

  // Leaves the order as it is. The tests index the result by position, so a log line left in would
  // shift every expected call after it.
  static std::vector<HostCall> WithoutLog(const std::vector<HostCall>& calls) {
    std::vector<HostCall> out;
    for (const HostCall& call : calls) {
      if (call.function != abi::kLog) out.push_back(call);
    }
    return out;
  }

  // The arguments of a text answer in the master's group. It reads the ID of the latest message,
  // so it has to be evaluated after the command it belongs to, and before the next one.
  Texts Reply(const std::string& text) const { return {kGroup, text, "", plugin_.lastMessageId()}; }

  std::vector<HostCall> returned_;  // what the host had heard when onGroupMsg returned
};

// --- Plain-text mode -------------------------------------------------------------

TEST_F(BroadcastTest, PlainTextSendsTheWholeCommandAndRepeatsRateLimitedSendsAtTheNextTurn) {
  Settings(kPlain, "tpl-7");
  // The start message, g1, then g2 twice rate-limited, then everything sent.
  Record().QueueReply(abi::kSendGroupMessage, host::SentReply());
  Record().QueueReply(abi::kSendGroupMessage, host::SentReply());
  Record().QueueReply(abi::kSendGroupMessage, host::RateLimitReply());
  Record().QueueReply(abi::kSendGroupMessage, host::RateLimitReply());
  const std::string command = std::string("发群聊") + kFields;
  const std::vector<HostCall> heard = MasterHeard(command);

  // The broadcast ran in the host's thread: everything was sent on return.
  EXPECT_EQ(returned_.size(), heard.size());
  ASSERT_EQ(heard.size(), 8u);
  EXPECT_EQ(heard[0].function, abi::kGetCachedGroups);
  EXPECT_EQ(heard[1].arguments, Reply("\r\n开始群发，总共3个群"));
  const Texts order = {"g1", "g2", "g2", "g2", "g3"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    const HostCall& send = heard[2 + i];
    EXPECT_EQ(send.function, abi::kSendGroupMessage);
    // Everything after the command word, separators included; a new message.
    EXPECT_EQ(send.arguments, Texts({order[i], kFields, "", ""})) << i;
    EXPECT_EQ(send.threadId, heard[0].threadId);
  }
  EXPECT_EQ(heard[7].arguments, Reply("\r\n发送完成，总共3个群"));
  // Each send at the bot's next turn: 20 ms after the one before, the
  // repeats of g2 more, as each rate-limit answer widens the pace.
  for (std::size_t i = 3; i < 7; ++i) {
    EXPECT_GE(heard[i].microseconds - heard[i - 1].microseconds, 20000) << i;
  }
  EXPECT_GT(heard[4].microseconds - heard[3].microseconds, heard[3].microseconds - heard[2].microseconds);
  EXPECT_GT(heard[5].microseconds - heard[4].microseconds, heard[4].microseconds - heard[3].microseconds);
}

TEST_F(BroadcastTest, PlainTextFriendBroadcastGoesOneToOne) {
  Settings(kPlain, "");
  broadcasttest::WriteFriendFile("[其他]\r\nx=1\r\n[修仙ID]\r\nu1=张三\r\nu2=李四\r\n");
  // The rate-limit answer spelt with JSON escapes counts as well.
  Record().QueueReply(abi::kSendPrivateMessage,
                      "{\"code\":22009,\"message\":\"\\u63a5\\u53e3\\u8c03\\u7528\\u8d85\\u8fc7\\u9891"
                      "\\u7387\\u9650\\u5236\"}");
  const std::vector<HostCall> heard = MasterHeard(std::string("发好友") + kFields);
  ASSERT_EQ(heard.size(), 5u);
  EXPECT_EQ(heard[0].arguments, Reply("\r\n开始群发好友，总共2个好友"));
  for (int i : {1, 2, 3}) EXPECT_EQ(heard[i].function, abi::kSendPrivateMessage);
  EXPECT_EQ(heard[1].arguments, Texts({"u1", kFields, "", ""}));
  EXPECT_EQ(heard[2].arguments, Texts({"u1", kFields, "", ""}));  // rate-limited once
  EXPECT_EQ(heard[3].arguments, Texts({"u2", kFields, "", ""}));
  EXPECT_EQ(heard[4].arguments, Reply("\r\n发送完成，总共2个好友"));
}

// --- Worker mode -----------------------------------------------------------------

TEST_F(BroadcastTest, WorkersSendTheTemplateToOneTargetEachFromThreadsOfTheirOwn) {
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\",\"g4\"]");
  const std::vector<HostCall> heard = MasterHeard(std::string("发群聊") + kFields);
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 4, 10000));

  // On return the start message is out; the completion follows the last send.
  EXPECT_EQ(Only(returned_, abi::kSendGroupMessage).front().arguments, Reply("\r\n开始群发，总共4个群"));
  broadcasttest::WaitForQuiet();
  const std::vector<HostCall> replies = Only(Record().Calls(), abi::kSendGroupMessage);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].arguments, Reply("\r\n开始群发，总共4个群"));
  EXPECT_EQ(replies[1].arguments, Reply("\r\n发送完成，总共4个群"));

  const std::vector<HostCall> sends = Only(Record().Calls(), abi::kSendGroupMarkdown);
  ASSERT_EQ(sends.size(), 4u);
  for (const HostCall& send : sends) EXPECT_LT(send.sequence, replies[1].sequence);
  Texts targets = Targets(sends);
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, Texts({"g1", "g2", "g3", "g4"}));  // each worker sends to its own last target only
  std::set<unsigned long> threads;
  for (const HostCall& send : sends) {
    ASSERT_EQ(send.arguments.size(), 6u);
    EXPECT_EQ(send.arguments[1], "");
    EXPECT_EQ(send.arguments[2], "tpl-7");
    EXPECT_EQ(send.arguments[3], kParams);
    EXPECT_EQ(send.arguments[4], sends[0].arguments[4]);  // one keyboard for all
    EXPECT_EQ(send.arguments[5], "");
    EXPECT_NE(send.threadId, heard[0].threadId);
    threads.insert(send.threadId);
  }
  EXPECT_EQ(threads.size(), 4u);

  // The keyboard: two rows, the first button with the overrides, the others default.
  const Json keyboard = ParseStrict(sends[0].arguments[4]);
  ASSERT_FALSE(keyboard.is_discarded());
  const Json& rows = keyboard["content"]["rows"];
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0]["buttons"].size(), 2u);
  const Json& first = rows[0]["buttons"][0];
  EXPECT_EQ(first["render_data"]["label"], Utf8("报名"));
  EXPECT_EQ(first["render_data"]["visited_label"], Utf8("已报名"));
  EXPECT_EQ(first["render_data"]["style"], 3);
  EXPECT_EQ(first["action"]["type"], 1);
  EXPECT_EQ(first["action"]["permission"]["type"], 2);
  EXPECT_EQ(first["action"]["data"], "https://a.cn/j");
  EXPECT_EQ(first["action"]["enter"], true);
  const Json& third = rows[1]["buttons"][0];
  EXPECT_EQ(third["render_data"]["label"], Utf8("客服"));
  EXPECT_EQ(third["render_data"]["visited_label"], "visited");
  EXPECT_EQ(third["render_data"]["style"], 0);
  EXPECT_EQ(third["action"]["type"], 2);
  EXPECT_EQ(third["action"]["enter"], false);
  EXPECT_EQ(third["action"]["reply"], true);
  EXPECT_NE(sends[0].arguments[4].find("\"data\":\"https://a.cn/h\""), std::string::npos);  // slashes plain
}

// What a broadcast sends is decided at its start: the template ID and mode
// changed and read again (Enable) halfway through apply to the next
// broadcast only.
TEST_F(BroadcastTest, EverySendCarriesTheTemplateIdOfTheStartThroughAnEnable) {
  Record().SetCachedGroups(broadcasttest::GroupList(200));
  std::thread host([&] { plugin_.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields); });
  ASSERT_TRUE(Record().WaitForCalls(abi::kSendGroupMarkdown, 100, 20000));
  broadcasttest::WriteSettings(kPlain, "");
  plugin_.Enable();
  host.join();
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 200, 20000));
  broadcasttest::WaitForQuiet();
  const std::vector<HostCall> sends = Only(Record().Calls(), abi::kSendGroupMarkdown);
  ASSERT_EQ(sends.size(), 200u);
  for (const HostCall& send : sends) EXPECT_EQ(send.arguments.at(2), "tpl-7") << send.arguments.at(0);
  std::size_t plainSends = 0;
  for (const HostCall& call : Only(Record().Calls(), abi::kSendGroupMessage)) plainSends += call.arguments[0] != kGroup;
  EXPECT_EQ(plainSends, 0u);
}

TEST_F(BroadcastTest, AWorkerAnsweredTwiceWithTheRateLimitSendsThreeTimesAtWideningTurns) {
  Record().SetCachedGroups("[\"g1\"]");
  Record().QueueReply(abi::kSendGroupMarkdown, host::RateLimitReply());
  Record().QueueReply(abi::kSendGroupMarkdown, host::RateLimitReply());
  MasterHeard(std::string("发群聊") + kFields);
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 3, 10000));
  Record().WaitForQuiet(300, 5000);
  const std::vector<HostCall> sends = Only(Record().Calls(), abi::kSendGroupMarkdown);
  ASSERT_EQ(sends.size(), 3u);
  for (std::size_t i = 0; i < sends.size(); ++i) {
    EXPECT_EQ(sends[i].arguments, sends[0].arguments);
    EXPECT_EQ(sends[i].threadId, sends[0].threadId);  // the same worker
    // 20 ms apart at least, less the millisecond of the worker's start
    // that its first send came after its turn.
    if (i > 0) {
      EXPECT_GE(sends[i].microseconds - sends[i - 1].microseconds, 19000) << i;
    }
  }
  EXPECT_GT(sends[2].microseconds - sends[1].microseconds, sends[1].microseconds - sends[0].microseconds);
}

TEST_F(BroadcastTest, AKeyboardWithoutButtonsPassesUnchanged) {
  Record().SetCachedGroups("[\"g1\"]");
  // No data entries: no buttons at all.
  MasterHeard("发群聊标题::一::二::A,B::::v::1::1");
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 1, 10000));
  const std::vector<HostCall> sends = Only(Record().Calls(), abi::kSendGroupMarkdown);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].arguments[2], "tpl-7");
  EXPECT_EQ(sends[0].arguments[4], "{}");
}

TEST_F(BroadcastTest, QuotesAndBackslashesInTheFieldsKeepEveryTextValidJson) {
  Record().SetCachedGroups("[\"g1\"]");
  MasterHeard("发群聊标\"题\\::a\tb::c::say \"hi\",x\\y::d\"1,C:\\dir::看\"过::2::0");
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 1, 10000));
  const HostCall send = Only(Record().Calls(), abi::kSendGroupMarkdown).at(0);
  const Json params = ParseStrict(send.arguments[3]);
  ASSERT_FALSE(params.is_discarded()) << send.arguments[3];
  EXPECT_EQ(params[0]["value"], Utf8("标\"题\\\r\n "));
  const Json keyboard = ParseStrict(send.arguments[4]);
  ASSERT_FALSE(keyboard.is_discarded()) << send.arguments[4];
  const Json& buttons = keyboard["content"]["rows"][0]["buttons"];
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]["render_data"]["label"], "say \"hi\"");
  EXPECT_EQ(buttons[0]["render_data"]["visited_label"], Utf8("看\"过"));
  EXPECT_EQ(buttons[0]["action"]["data"], "d\"1");
  EXPECT_EQ(buttons[1]["render_data"]["label"], "x\\y");
  EXPECT_EQ(buttons[1]["action"]["data"], "C:\\dir");
}

TEST_F(BroadcastTest, FriendWorkersSendOneToOne) {
  broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\nu2=2\r\nu3=3\r\n");
  const std::vector<HostCall> heard = MasterHeard(std::string("发好友") + kFields);
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendPrivateMarkdown, 3, 10000));
  broadcasttest::WaitForQuiet();
  const std::vector<HostCall> replies = Only(Record().Calls(), abi::kSendGroupMessage);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].arguments, Reply("\r\n开始群发好友，总共3个好友"));
  EXPECT_EQ(replies[1].arguments, Reply("\r\n发送完成，总共3个好友"));
  const std::vector<HostCall> sends = Only(Record().Calls(), abi::kSendPrivateMarkdown);
  Texts targets = Targets(sends);
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, Texts({"u1", "u2", "u3"}));
  for (const HostCall& send : sends) {
    EXPECT_EQ(send.arguments[2], "tpl-7");
    EXPECT_EQ(send.arguments[3], kParams);
  }
  EXPECT_TRUE(Only(Record().Calls(), abi::kSendGroupMarkdown).empty());
  EXPECT_TRUE(Only(heard, abi::kGetCachedGroups).empty());  // friends come from the file
}

// --- Without targets, with too few fields ------------------------------------

// The start says why there is no target.
TEST_F(BroadcastTest, WithoutTargetsOnlyTheStartAndCompletionAreSent) {
  Record().SetCachedGroups("[]");
  const std::string friendFile = testsupport::Gbk(PluginSession::DataRoot() + L"\\Ombrisk\\修仙ID.ini");
  for (const char* mode : {kMarkdown, kPlain}) {
    Settings(mode, "tpl-7");
    std::vector<HostCall> heard = MasterHeard(std::string("发群聊") + kFields);
    ASSERT_EQ(heard.size(), 3u) << mode;
    EXPECT_EQ(heard[1].arguments, Reply("\r\n开始群发，总共0个群\r\n没有缓存的群"));
    EXPECT_EQ(heard[2].arguments, Reply("\r\n发送完成，总共0个群"));
    // No friend file at all: a broadcast to 0 users.
    heard = MasterHeard(std::string("发好友") + kFields);
    ASSERT_EQ(heard.size(), 2u) << mode;
    EXPECT_EQ(heard[0].arguments, Reply("\r\n开始群发好友，总共0个好友\r\n找不到好友名单：" + friendFile));
    EXPECT_EQ(heard[1].arguments, Reply("\r\n发送完成，总共0个好友"));
  }
  EXPECT_EQ(GetFileAttributesW((PluginSession::DataFolder() + L"群发记录").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BroadcastTest, TooFewFieldsAnswerOnlyParameterMissing) {
  broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\n");
  const Texts shortFields = {"a::b::c::d::e::f::g", "a::b::c::d::e::f::g::"};
  for (const char* mode : {kMarkdown, kPlain}) {
    Settings(mode, "tpl-7");
    for (const std::string& fields : shortFields) {
      for (const char* word : {"发群聊", "发好友", "返回"}) {
        std::vector<HostCall> heard = MasterHeard(word + fields);
        const std::vector<HostCall> replies = Only(heard, abi::kSendGroupMessage);
        ASSERT_EQ(replies.size(), 1u) << word << fields;
        EXPECT_EQ(
            replies[0].arguments,
            Reply("参数不足\r\n格式：" + std::string(word) +
                  "标题::内容一::内容二::按钮布局::按钮数据::点击后文字::动作类型::样式（8个字段，详见群发帮助）"));
        for (const HostCall& call : heard) {
          EXPECT_TRUE(call.function == abi::kSendGroupMessage || call.function == abi::kGetCachedGroups)
              << word << fields << ": " << call.function;
        }
      }
    }
  }
}

// --- The template reply and the count ------------------------------------------

TEST_F(BroadcastTest, TheTemplateReplySendsOneMessageToTheGroup) {
  for (const char* mode : {kMarkdown, kPlain}) {  // the send mode does not matter here
    Settings(mode, "tpl-7");
    const std::vector<HostCall> heard = MasterHeard(std::string("返回") + kFields);
    ASSERT_EQ(heard.size(), 1u) << mode;
    EXPECT_EQ(heard[0].function, abi::kSendGroupMarkdown);
    ASSERT_EQ(heard[0].arguments.size(), 6u);
    EXPECT_EQ(heard[0].arguments[0], kGroup);
    EXPECT_EQ(heard[0].arguments[1], "");
    EXPECT_EQ(heard[0].arguments[2], "tpl-7");
    EXPECT_EQ(heard[0].arguments[3], kParams);
    EXPECT_EQ(heard[0].arguments[5], "");
    const Json keyboard = ParseStrict(heard[0].arguments[4]);
    ASSERT_FALSE(keyboard.is_discarded());
    EXPECT_EQ(keyboard["content"]["rows"][0]["buttons"][0]["render_data"]["style"], 3);
    EXPECT_EQ(keyboard["content"]["rows"][1]["buttons"][0]["render_data"]["label"], Utf8("客服"));
  }
  // No rate-limit handling: the reply is not read, the send happens once.
  Record().QueueReply(abi::kSendGroupMarkdown, host::RateLimitReply());
  EXPECT_EQ(Only(MasterHeard(std::string("返回") + kFields), abi::kSendGroupMarkdown).size(), 1u);
}

TEST_F(BroadcastTest, TheCountIsWhatAGroupBroadcastWouldAnnounce) {
  Record().SetCachedGroups("[\"1\", \"2\",\"3\"]");
  std::vector<HostCall> heard = MasterHeard("取缓存全部群");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].arguments, Reply("\r\n━━━━━━━━━━━━\r\n┃缓存全部群数：3个群\r\n━━━━━━━━━━━━"));
  const std::uint64_t mark = Record().LastSequence();
  EXPECT_EQ(plugin_.FriendMessage(kOwner, "取缓存全部群"), 0);
  heard = Record().CallsSince(mark);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].arguments,
            Texts({kOwner, "━━━━━━━━━━━━\r\n┃缓存全部群数：3个群\r\n━━━━━━━━━━━━", "", plugin_.lastMessageId()}));
  heard = MasterHeard(std::string("发群聊") + kFields);
  EXPECT_EQ(heard.at(1).arguments, Reply("\r\n开始群发，总共3个群"));
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 3, 10000));
  Texts targets = Targets(Only(Record().Calls(), abi::kSendGroupMarkdown));
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, Texts({"1", "2", "3"}));  // read as JSON: the space belongs to the array, not the ID
}

// --- The commands linked into this process -------------------------------------

// The commands linked into this program, on a context of the test's own
// whose host is the substitute host's table and whose services are the
// system's: real threads, the Windows clock.
class TestContext final : public tovrel::CommandContext {
 public:
  TestContext() { host_.LoadApiTable(host::ApiTableText()); }
  std::string DataFolder() const override { return {}; }
  std::string RunDirectory() const override { return testsupport::Gbk(testsupport::ExeDirectory()); }
  std::string MasterId() const override { return kOwner; }
  void SetMasterId(const std::string&) override {}
  std::string TemplateId() const override { return "tpl-9"; }
  tovrel::SendMode CurrentSendMode() const override { return tovrel::SendMode::kMarkdown; }
  tovrel::BroadcastLimits Limits() const override { return {}; }
  tovrel::HostApi& Host() override { return host_; }
  tovrel::BroadcastRegistry& Broadcasts() override { return broadcasts_; }
  tovrel::ScheduleStore& Schedules() override { return schedules_; }
  tovrel::IniFiles& Ini() override { return tovrel::SystemIniFiles(); }
  tovrel::KeyDerivation& Keys() override { return tovrel::SystemKeyDerivation(); }
  tovrel::Env& System() override { return tovrel::SystemEnv(); }

 private:
  tovrel::HostApi host_;
  tovrel::BroadcastRegistry broadcasts_;
  tovrel::ScheduleStore schedules_;
};

// On the system's clock and threads: each worker sends to its own target,
// with the template ID of the start, 20 ms after the one before (as its start
// is; the send comes a thread start later, give or take a millisecond).
TEST(BroadcastWorkersTest, EachWorkerSendsToItsOwnTargetTwentyMillisecondsAfterTheOneBefore) {
  testsupport::RemoveTree(PluginSession::DataRoot());
  Record().Reset();
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\"]");
  broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\nu2=2\r\n");
  static TestContext context;  // outlives every worker
  tovrel::GroupMessage message;
  message.groupId = kGroup;
  message.senderId = kOwner;
  message.messageId = "m1";
  message.text = std::string("发群聊") + kFields;
  EXPECT_EQ(tovrel::StartBroadcast(context, message, tovrel::BroadcastKind::kGroups), tovrel::CommandOutcome::kDone);
  message.text = std::string("发好友") + kFields;
  EXPECT_EQ(tovrel::StartBroadcast(context, message, tovrel::BroadcastKind::kFriends), tovrel::CommandOutcome::kDone);
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 3, 10000));
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendPrivateMarkdown, 2, 10000));
  EXPECT_TRUE(context.Broadcasts().WaitUntilIdle(10000));

  const std::vector<HostCall> groupSends = Only(Record().Calls(), abi::kSendGroupMarkdown);
  EXPECT_EQ(Targets(groupSends), Texts({"g1", "g2", "g3"}));
  const std::vector<HostCall> friendSends = Only(Record().Calls(), abi::kSendPrivateMarkdown);
  EXPECT_EQ(Targets(friendSends), Texts({"u1", "u2"}));
  for (const std::vector<HostCall>* sends : {&groupSends, &friendSends}) {
    for (std::size_t i = 0; i < sends->size(); ++i) {
      EXPECT_EQ((*sends)[i].arguments[2], "tpl-9");
      EXPECT_EQ((*sends)[i].arguments[3], kParams);
      if (i > 0) {
        EXPECT_GE((*sends)[i].microseconds - (*sends)[i - 1].microseconds, 19000) << i;
      }
    }
  }
  Record().Reset();
  testsupport::RemoveTree(PluginSession::DataRoot());
}

// --- The group lists and the preview ------------------------------------------------

// The lists are files of the data folder with their Chinese names, GBK lines
// with CR LF; a hand-edited line that no ID can be is refused with its line.
TEST_F(BroadcastTest, TheListsAreGbkFilesOfTheDataFolder) {
  std::vector<HostCall> heard = MasterHeard("排除群 添加 g1、测试群，g1");
  ASSERT_EQ(heard.size(), 2u);  // the cached groups, the reply
  EXPECT_EQ(heard[1].arguments, Reply("\r\n排除群：添加2个，现在共2个\r\n其中1个不在缓存群里"));
  const std::wstring excluded = PluginSession::DataFolder() + L"排除群.txt";
  EXPECT_EQ(testsupport::FileText(excluded), "g1\r\n测试群\r\n");
  EXPECT_EQ(testsupport::FileText(excluded), "g1\r\n\xB2\xE2\xCA\xD4\xC8\xBA\r\n") << "GBK";
  EXPECT_FALSE(testsupport::Exists(excluded + L".tmp"));

  const std::uint64_t mark = Record().LastSequence();
  EXPECT_EQ(plugin_.FriendMessage(kOwner, "排除群 删除 测试群"), 0);
  heard = Record().CallsSince(mark);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].arguments, Texts({kOwner, "排除群：删除1个，现在共1个", "", plugin_.lastMessageId()}));
  EXPECT_EQ(testsupport::FileText(excluded), "g1\r\n");

  const std::wstring chosen = PluginSession::DataFolder() + L"指定群.txt";
  broadcasttest::WriteFileBytes(chosen, "g1\ng2\n\x01\n");
  for (const char* command : {"指定群", "指定群 添加 g3"}) {
    heard = MasterHeard(command);
    ASSERT_EQ(heard.size(), 1u) << command;
    EXPECT_EQ(heard[0].arguments,
              Reply("\r\n指定群名单无法使用：第3行不是群号（含控制字符），文件：" + testsupport::Gbk(chosen)))
        << command;
  }
  EXPECT_EQ(testsupport::FileText(chosen), "g1\ng2\n\x01\n");

  // A file that another program holds shut is refused, never taken for an empty list.
  const HANDLE held = CreateFileW(excluded.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  heard = MasterHeard("排除群 添加 g2");
  CloseHandle(held);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].arguments, Reply("\r\n排除群名单无法使用：文件无法读取，文件：" + testsupport::Gbk(excluded)));
  EXPECT_EQ(testsupport::FileText(excluded), "g1\r\n");
}

// The preview: two calls to the chat where it was typed (Markdown in the
// group, plain text one-to-one), the second what a target gets, and no file.
TEST_F(BroadcastTest, ThePreviewSendsTheLineAndTheMessageToTheChatOnly) {
  std::vector<HostCall> heard = MasterHeard("群发预览" + std::string(kFields));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].arguments, Reply("\r\n预览：以下是每个目标将收到的消息（发送模式：Markdown，模版ID：tpl-7）"));
  EXPECT_EQ(heard[1].function, abi::kSendGroupMarkdown);
  ASSERT_EQ(heard[1].arguments.size(), 6u);
  EXPECT_EQ(heard[1].arguments[0], kGroup);
  EXPECT_EQ(heard[1].arguments[2], "tpl-7");
  EXPECT_EQ(heard[1].arguments[3], kParams);
  EXPECT_EQ(heard[1].arguments[5], "");
  EXPECT_EQ(ParseStrict(heard[1].arguments[4])["content"]["rows"][1]["buttons"][0]["render_data"]["label"],
            Utf8("客服"));

  Settings(kPlain, "tpl-7");
  const std::uint64_t mark = Record().LastSequence();
  EXPECT_EQ(plugin_.FriendMessage(kOwner, "群发预览" + std::string(kFields)), 0);
  heard = WithoutLog(Record().CallsSince(mark));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].arguments,
            Texts({kOwner, "预览：以下是每个目标将收到的消息（发送模式：纯文本）", "", plugin_.lastMessageId()}));
  EXPECT_EQ(heard[1].arguments, Texts({kOwner, kFields, "", ""}));
  EXPECT_FALSE(testsupport::Exists(PluginSession::DataFolder() + L"群发记录"));
}

// 发指定群 through the DLL: the 指定群 list less the 排除群 list, in the
// list's order, in either mode; 发群聊 leaves the 排除群 list out and says so.
TEST_F(BroadcastTest, AChosenGroupsBroadcastGoesToTheListLessTheExcluded) {
  std::string chosen;
  Texts expected;
  for (int i = 20; i >= 1; --i) {
    chosen += " c" + std::to_string(i);
    if (i % 5 != 0) expected.push_back("c" + std::to_string(i));
  }
  MasterHeard("指定群 添加" + chosen);
  MasterHeard("排除群 添加 c5 c10 c15 c20 g2");
  for (const char* mode : {kPlain, kMarkdown}) {
    SCOPED_TRACE(mode);
    Settings(mode, "tpl-7");
    std::vector<HostCall> heard = MasterHeard(std::string("发指定群") + kFields);
    Settle();
    heard = Record().Calls();
    Texts sent;
    for (const HostCall& call : heard) {
      const bool send =
          call.function == (std::string(mode) == kPlain ? abi::kSendGroupMessage : abi::kSendGroupMarkdown);
      if (send && call.arguments.at(0) != kGroup) sent.push_back(call.arguments.at(0));
    }
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(
        broadcasttest::CountContaining(broadcasttest::GroupTexts(heard), "\r\n开始群发，总共16个群\r\n已排除4个群"),
        1u);
    Record().Reset();
  }
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\"]");
  Settings(kPlain, "tpl-7");
  MasterHeard(std::string("发群聊") + kFields);
  Settle();
  const Texts sent = Targets(Only(Record().Calls(), abi::kSendGroupMessage));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "g2"), 0);
  EXPECT_EQ(broadcasttest::CountContaining(broadcasttest::GroupTexts(Record().Calls()),
                                           "\r\n开始群发，总共2个群\r\n已排除1个群"),
            1u);
}

}  // namespace
