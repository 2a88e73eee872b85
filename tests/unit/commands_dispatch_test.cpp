// Dispatch and master binding natively, on the fake host with INI files in
// memory and the stand-in key derivation: which command a text reaches,
// master-only commands from others, binding with its guards.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "commands/binding/master_file.h"
#include "commands/command_table.h"
#include "commands/command_words.h"
#include "commands/dispatch.h"
#include "commands/operator_texts.h"
#include "fake_host.h"
#include "hostapi/host_abi.h"
#include "platform/clock.h"

namespace tovrel {
namespace {

namespace abi = hostabi;
using fakehost::Call;
using fakehost::FakeContext;
using fakehost::FakeHost;

const char* Word(const GroupCommand* command) { return command != nullptr ? command->word : "(none)"; }
const char* Word(const FriendCommand* command) { return command != nullptr ? command->word : "(none)"; }

TEST(CommandTableTest, EachTextReachesTheCommandOfItsWord) {
  const std::pair<const char*, const char*> group[] = {
      {"#设置主人", "#设置主人"},
      {"#设置主人 12345 67890", "#设置主人"},
      {"#设置主人发群聊x", "#设置主人"},
      {"发群聊标题::a", "发群聊"},
      {"发群聊", "发群聊"},
      {"发好友::", "发好友"},
      {"返回a::b", "返回"},
      {"返回发群聊", "返回"},
      {"发群聊返回", "发群聊"},
      {"取缓存全部群", "取缓存全部群"},
      {"取缓存全部群 ", "(none)"},
      {" 取缓存全部群", "(none)"},
      {"停止群发", "停止群发"},
      {"停止群发 ", "(none)"},
      {"群发状态", "群发状态"},
      {"群发状态x", "(none)"},
      {"发群", "(none)"},
      {"你好", "(none)"},
      {"", "(none)"},
  };
  for (const auto& [text, word] : group) EXPECT_STREQ(Word(FindCommand(GroupCommands(), text)), word) << text;
  const std::pair<const char*, const char*> oneToOne[] = {
      {"取缓存全部群", "取缓存全部群"}, {"停止群发", "停止群发"}, {"群发状态", "群发状态"},
      {"发群聊标题::a", "(none)"},      {"#设置主人", "(none)"},  {"返回a", "(none)"},
  };
  for (const auto& [text, word] : oneToOne) EXPECT_STREQ(Word(FindCommand(FriendCommands(), text)), word) << text;
}

// The precedence rule holds: no row is hidden by an earlier prefix row whose
// word begins its own.
TEST(CommandTableTest, NoWordIsHiddenByAnEarlierOne) {
  const auto groups = GroupCommands();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      const std::string earlier = groups[i].word;
      const std::string later = groups[j].word;
      EXPECT_FALSE(groups[i].match == WordMatch::kPrefix && later.rfind(earlier, 0) == 0)
          << earlier << " hides " << later;
    }
  }
  for (const FriendCommand& command : FriendCommands()) EXPECT_TRUE(command.masterOnly) << command.word;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHost::Instance().Reset();
    context_.SetDataFolder("/nonexistent/data/");
  }
  void TearDown() override { FakeHost::Instance().Reset(); }

  int Group(const std::string& sender, const std::string& text) {
    GroupMessage message;
    message.groupId = "g0";
    message.senderId = sender;
    message.messageId = "m" + std::to_string(++messages_);
    message.text = text;
    return HandleGroupMessage(context_, message);
  }

  std::string MasterFile() const { return context_.DataFolder() + kMasterFile; }

  // The code the last "#设置主人" printed to the host's log.
  std::string LastCode() const {
    const std::vector<std::string> lines = FakeHost::Instance().LogLines();
    const std::string prefix = kCodeConsolePrefix;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return {};
  }

  std::vector<std::string> PrivateAnswers(const std::string& user) const {
    std::vector<std::string> texts;
    for (const Call& call : FakeHost::Instance().CallsTo(abi::kSendPrivateMessage)) {
      if (call.arguments.at(0) == user) texts.push_back(call.arguments.at(1));
    }
    return texts;
  }

  FakeContext context_;
  int messages_ = 0;
};

TEST_F(DispatchTest, TheMastersCommandsFromAnyoneElseAreIgnored) {
  for (const char* text : {"发群聊a::b::c::d::e::f::g::h", "发好友a::b::c::d::e::f::g::h", "返回a::b::c::d::e::f::g::h",
                           "取缓存全部群", "停止群发", "群发状态"}) {
    EXPECT_EQ(Group("stranger", text), 0) << text;
  }
  FriendMessage privately;
  privately.senderId = "stranger";
  privately.text = "群发状态";
  EXPECT_EQ(HandleFriendMessage(context_, privately), 0);
  EXPECT_TRUE(FakeHost::Instance().Calls().empty());
  // The master's own are answered.
  EXPECT_EQ(Group("master", "群发状态"), 0);
  EXPECT_EQ(FakeHost::Instance().CallsTo(abi::kSendGroupMessage).at(0).arguments.at(1), "\r\n当前没有进行中的群发");
}

TEST_F(DispatchTest, ACodeFromTheLogBindsItsSenderOnce) {
  EXPECT_EQ(Group("u1", "#设置主人"), 1);
  const std::string code = LastCode();
  ASSERT_EQ(code.size(), 10u);
  const std::string record = context_.ini.Read(MasterFile(), kCodeSection, kCodeKey, "");
  EXPECT_EQ(record.rfind("pbkdf2-sha256$100000$", 0), 0u) << record;  // the code itself is not kept
  EXPECT_EQ(record.find(code), std::string::npos);

  EXPECT_EQ(Group("u1", "#设置主人 " + code.substr(0, 4) + "　" + code.substr(4)), 1);
  EXPECT_EQ(context_.MasterId(), "u1");
  EXPECT_EQ(context_.ini.Contents(MasterFile()),
            std::vector<std::string>({"验证码.验证码=", "主人.主人=u1"}));  // in key order
  EXPECT_EQ(FakeHost::Instance().CallsTo(abi::kSendGroupMessage).back().arguments.at(1), "设置主人成功");
  EXPECT_EQ(Group("u2", "#设置主人" + code), 1);  // used up
  EXPECT_EQ(PrivateAnswers("u2"), std::vector<std::string>({"验证码错误"}));
  EXPECT_EQ(context_.MasterId(), "u1");
}

// A sender the master file cannot keep as it is gets "验证码错误" even with
// the right code; nothing is written and the code stays for the real master.
TEST_F(DispatchTest, ASenderTheFileCannotKeepIsRefusedAndTheCodeStays) {
  Group("u3", "#设置主人");
  const std::string code = LastCode();
  const std::vector<std::string> before = context_.ini.Contents(MasterFile());
  for (const char* sender : {"mallory\r\n主人=x", "mallory\n", " u3", "u3\t", "\"u3\""}) {
    EXPECT_EQ(Group(sender, "#设置主人" + code), 1) << sender;
    EXPECT_EQ(PrivateAnswers(sender), std::vector<std::string>({"验证码错误"})) << sender;
    EXPECT_EQ(context_.ini.Contents(MasterFile()), before) << sender;
  }
  EXPECT_EQ(context_.MasterId(), "master");
  Group("u3", "#设置主人" + code);
  EXPECT_EQ(context_.MasterId(), "u3");
}

// Five wrong codes a minute are checked; the rest of the minute costs no
// derivation, and the log hears of it once.
TEST_F(DispatchTest, WrongCodesBeyondFiveAMinuteAreNotChecked) {
  Group("u4", "#设置主人");
  const int runs = context_.keys.runs;
  for (int i = 0; i < 12; ++i) Group("flood", "#设置主人 0000000000");
  EXPECT_EQ(context_.keys.runs - runs, 5);
  EXPECT_EQ(PrivateAnswers("flood").size(), 12u);
  int lines = 0;
  for (const std::string& line : FakeHost::Instance().LogLines()) lines += line.find("flood") != std::string::npos;
  EXPECT_EQ(lines, 1);
  // Someone else is not held up by it.
  Group("u4", "#设置主人" + LastCode());
  EXPECT_EQ(context_.MasterId(), "u4");
}

// A right code clears its sender's count of wrong ones: afterwards the sender
// has five checks again.
TEST_F(DispatchTest, ARightCodeClearsTheSendersWrongCodeCount) {
  for (int i = 0; i < 4; ++i) Group("u5", "#设置主人 0000000000");
  Group("u5", "#设置主人");
  Group("u5", "#设置主人" + LastCode());
  ASSERT_EQ(context_.MasterId(), "u5");
  Group("u9", "#设置主人");  // a code pending again
  const int runs = context_.keys.runs;
  for (int i = 0; i < 5; ++i) Group("u5", "#设置主人 0000000000");
  EXPECT_EQ(context_.keys.runs - runs, 5);  // none, were the four wrong and the right one still counted
}

// Binding says only what held: a code the file did not take is not shown, a
// master the file did not take is not announced, and the log says why.
TEST_F(DispatchTest, BindingReportsOnlyWhatTheFileKept) {
  const auto lastLog = [] { return FakeHost::Instance().LogLines().back(); };
  const auto lastGroupReply = [] {
    return FakeHost::Instance().CallsTo(abi::kSendGroupMessage).back().arguments.at(1);
  };

  context_.ini.FailWritesTo(kCodeSection);
  EXPECT_EQ(Group("u6", "#设置主人"), 1);
  EXPECT_EQ(LastCode(), "");
  EXPECT_EQ(lastLog(), "设置主人：验证码无法写入" + MasterFile() + "，未生成验证码");
  EXPECT_EQ(lastGroupReply(), "\r\n验证码生成失败，请查看框架日志");

  context_.ini.FailWritesTo("");
  context_.system.randomFails = true;
  EXPECT_EQ(Group("u6", "#设置主人"), 1);
  EXPECT_EQ(LastCode(), "");
  EXPECT_EQ(lastLog(), "设置主人：系统的随机数源不可用，未生成验证码");
  EXPECT_EQ(lastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
  context_.system.randomFails = false;

  Group("u6", "#设置主人");
  const std::string code = LastCode();
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(lastGroupReply(), "\r\n请发送控制台验证码\r\n格式：#设置主人 + 验证码");
  context_.ini.FailWritesTo(kMasterSection);
  EXPECT_EQ(Group("u6", "#设置主人" + code), 1);
  EXPECT_EQ(context_.MasterId(), "master");
  EXPECT_EQ(lastGroupReply(), "\r\n设置主人失败：无法保存主人，请查看框架日志");
  EXPECT_EQ(lastLog(), "设置主人：主人无法写入" + MasterFile() + "，用户 u6 未能成为主人");
  // The code is still pending: once the file takes the master, it binds.
  context_.ini.FailWritesTo("");
  EXPECT_EQ(Group("u6", "#设置主人" + code), 1);
  EXPECT_EQ(context_.MasterId(), "u6");
  EXPECT_EQ(lastGroupReply(), "设置主人成功");
  EXPECT_EQ(lastLog(), "设置主人：用户 u6 已成为主人（原主人：master）");

  context_.SetDataFolder("");  // before Init
  EXPECT_EQ(Group("u7", "#设置主人"), 1);
  EXPECT_EQ(lastLog(), "设置主人：插件还没有数据目录（框架尚未调用Init），验证码无处保存，未生成验证码");
  EXPECT_EQ(lastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
}

// Codes issued on many threads at once: the console shows them in the order
// the file took them, so the last code printed is the pending one.
TEST_F(DispatchTest, TheLastCodePrintedIsThePendingOne) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i) Group("issuer" + std::to_string(t), "#设置主人");
    });
  }
  for (std::thread& thread : threads) thread.join();
  Group("u8", "#设置主人" + LastCode());
  EXPECT_EQ(context_.MasterId(), "u8");
}

}  // namespace
}  // namespace tovrel
