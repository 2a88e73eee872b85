// Dispatch and master binding natively, on the fake host with INI files in
// memory, the stand-in key derivation and the fake clock: which command a
// text reaches, master-only commands from others, binding with its guards
// (codes bound to who asked, ten minutes, one request per ten seconds),
// "群发帮助".
//
// The binding's limits live for the process, as they do in the plug-in, and
// every context's clock starts at the same time: each test here has senders
// of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/binding/master_file.h"
#include "commands/binding/sealed_code.h"
#include "commands/broadcast/help.h"
#include "commands/command_table.h"
#include "commands/command_words.h"
#include "commands/dispatch.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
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
      {"群发帮助", "群发帮助"},
      {"群发帮助 ", "(none)"},
      {"群发预览标题::a", "群发预览"},
      {"排除群", "排除群"},
      {"排除群 添加 1", "排除群"},
      {"指定群列表", "指定群"},
      {"发群", "(none)"},
      {"你好", "(none)"},
      {"", "(none)"},
  };
  for (const auto& [text, word] : group) EXPECT_STREQ(Word(FindCommand(GroupCommands(), text)), word) << text;
  const std::pair<const char*, const char*> oneToOne[] = {
      {"取缓存全部群", "取缓存全部群"},
      {"停止群发", "停止群发"},
      {"群发状态", "群发状态"},
      {"群发帮助", "群发帮助"},
      {"发群聊标题::a", "(none)"},
      {"#设置主人", "(none)"},
      {"返回a", "(none)"},
      {"群发预览a::b", "群发预览"},
      {"排除群 清空", "排除群"},
      {"指定群", "指定群"},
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

  // The code that the last console line naming `sender` printed.
  std::string CodeOf(const std::string& sender) const {
    const std::vector<std::string> lines = FakeHost::Instance().LogLines();
    const std::string prefix = "消息推送验证码（用户 " + sender + "）：";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return {};
  }
  // Asks for a code as `sender` and gives the code printed for it.
  std::string Ask(const std::string& sender) {
    EXPECT_EQ(Group(sender, "#设置主人"), 1);
    return CodeOf(sender);
  }

  std::vector<std::string> PrivateAnswers(const std::string& user) const {
    std::vector<std::string> texts;
    for (const Call& call : FakeHost::Instance().CallsTo(abi::kSendPrivateMessage)) {
      if (call.arguments.at(0) == user) texts.push_back(call.arguments.at(1));
    }
    return texts;
  }
  std::string LastGroupReply() const {
    return FakeHost::Instance().CallsTo(abi::kSendGroupMessage).back().arguments.at(1);
  }
  std::string LastLog() const { return FakeHost::Instance().LogLines().back(); }

  // The test thread's clock moves on (its calls happen at its time).
  void Later(std::int64_t milliseconds) {
    context_.system.PauseUntil(context_.system.NowMicroseconds() + milliseconds * 1000);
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
  const std::string code = Ask("u1");
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(LastGroupReply(), "\r\n请发送控制台验证码\r\n格式：#设置主人 + 验证码");
  // 主人.ini: the code's slot holds the time, the sender (as hex: "u1") and
  // the sealed code, not the code itself.
  const std::string slot = context_.ini.Read(MasterFile(), kPendingCodesSection, "1", "");
  EXPECT_EQ(slot.rfind("20270102-200500$7531$pbkdf2-sha256$100000$", 0), 0u) << slot;
  EXPECT_EQ(slot.find(code), std::string::npos);

  EXPECT_EQ(Group("u1", "#设置主人 " + code.substr(0, 4) + "　" + code.substr(4)), 1);
  EXPECT_EQ(context_.MasterId(), "u1");
  EXPECT_EQ(context_.ini.Contents(MasterFile()),
            std::vector<std::string>({"待用验证码.1=", "主人.主人=u1"}));  // in key order
  EXPECT_EQ(LastGroupReply(), "设置主人成功");
  EXPECT_EQ(Group("u1", "#设置主人" + code), 1);  // used up
  EXPECT_EQ(PrivateAnswers("u1"), std::vector<std::string>({"验证码错误"}));
}

// A code binds only the sender it was issued to, and a request from another
// sender does not replace it: several senders hold a code each.
TEST_F(DispatchTest, ACodeBindsOnlyTheSenderWhoAskedForIt) {
  const std::string owners = Ask("c-owner");
  const std::string strangers = Ask("c-stranger");
  ASSERT_EQ(owners.size(), 10u);
  ASSERT_EQ(strangers.size(), 10u);
  EXPECT_EQ(Group("c-stranger", "#设置主人" + owners), 1);
  EXPECT_EQ(PrivateAnswers("c-stranger"), std::vector<std::string>({"验证码错误"}));
  EXPECT_EQ(context_.MasterId(), "master");
  EXPECT_EQ(Group("c-owner", "#设置主人" + owners), 1);
  EXPECT_EQ(context_.MasterId(), "c-owner");
  // The stranger's code is still its own.
  EXPECT_EQ(Group("c-stranger", "#设置主人" + strangers), 1);
  EXPECT_EQ(context_.MasterId(), "c-stranger");
}

// A sender the master file cannot keep as it is gets no code when it asks,
// and "验证码错误" whatever it sends; nothing is written and the code stays
// for the real master.
TEST_F(DispatchTest, ASenderTheFileCannotKeepIsRefusedAndTheCodeStays) {
  const std::string code = Ask("u3");
  const std::vector<std::string> before = context_.ini.Contents(MasterFile());
  for (const char* sender : {"mallory\r\n主人=x", "mallory\n", " u3", "u3\t", "\"u3\""}) {
    EXPECT_EQ(Group(sender, "#设置主人"), 1) << sender;
    EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志") << sender;
    EXPECT_EQ(LastLog(), UnstorableSenderForCodeLine()) << sender;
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
  const std::string code = Ask("u4");
  Ask("flood");  // a code of its own, so that its wrong codes are checked
  const int runs = context_.keys.runs;
  for (int i = 0; i < 12; ++i) Group("flood", "#设置主人 0000000000");
  EXPECT_EQ(context_.keys.runs - runs, 5);
  EXPECT_EQ(PrivateAnswers("flood").size(), 12u);
  int lines = 0;
  for (const std::string& line : FakeHost::Instance().LogLines()) {
    lines += line.find("flood") != std::string::npos && line.find("错误的验证码") != std::string::npos;
  }
  EXPECT_EQ(lines, 1);
  // Someone else is not held up by it.
  Group("u4", "#设置主人" + code);
  EXPECT_EQ(context_.MasterId(), "u4");
}

// A right code clears its sender's count of wrong ones: afterwards the sender
// has five checks again.
TEST_F(DispatchTest, ARightCodeClearsTheSendersWrongCodeCount) {
  for (int i = 0; i < 4; ++i) Group("u5", "#设置主人 0000000000");
  Group("u5", "#设置主人" + Ask("u5"));
  ASSERT_EQ(context_.MasterId(), "u5");
  Later(10000);
  Ask("u5");  // a code pending again
  const int runs = context_.keys.runs;
  for (int i = 0; i < 5; ++i) Group("u5", "#设置主人 0000000000");
  EXPECT_EQ(context_.keys.runs - runs, 5);  // none, were the four wrong and the right one still counted
}

// Binding says only what held: a code the file did not take is not shown, a
// master the file did not take is not announced, the file keeps the master
// it had, and the log says why. A file may fail outright, or say it failed
// when it stored, or say it stored when it did not.
TEST_F(DispatchTest, BindingReportsOnlyWhatTheFileKept) {
  using Fault = fakehost::MemoryIniFiles::Fault;
  ASSERT_TRUE(context_.ini.Write(MasterFile(), kMasterSection, kMasterKey, "master"));
  for (const Fault fault : {Fault::kFails, Fault::kStoresNothing}) {
    SCOPED_TRACE(static_cast<int>(fault));
    context_.ini.FailWritesTo(kPendingCodesSection, fault);
    EXPECT_EQ(Group("u6", "#设置主人"), 1);
    EXPECT_EQ(CodeOf("u6"), "");
    EXPECT_EQ(LastLog(), "设置主人：验证码无法写入" + MasterFile() + "，未生成验证码");
    EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
    Later(10000);
  }

  context_.ini.FailWritesTo("");
  context_.system.randomFails = true;
  EXPECT_EQ(Group("u6", "#设置主人"), 1);
  EXPECT_EQ(CodeOf("u6"), "");
  EXPECT_EQ(LastLog(), "设置主人：系统的随机数源不可用，未生成验证码");
  EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
  context_.system.randomFails = false;

  Later(10000);
  const std::string code = Ask("u6");
  ASSERT_EQ(code.size(), 10u);
  for (const Fault fault : {Fault::kFails, Fault::kFailsButStores}) {
    SCOPED_TRACE(static_cast<int>(fault));
    context_.ini.FailWritesTo(kMasterSection, fault);
    EXPECT_EQ(Group("u6", "#设置主人" + code), 1);
    EXPECT_EQ(context_.MasterId(), "master");
    EXPECT_EQ(context_.ini.Read(MasterFile(), kMasterSection, kMasterKey, ""), "master");
    EXPECT_EQ(LastGroupReply(), "\r\n设置主人失败：无法保存主人，请查看框架日志");
    EXPECT_EQ(LastLog(), "设置主人：主人无法写入" + MasterFile() + "，用户 u6 未能成为主人");
  }
  // The code is still pending: once the file takes the master, it binds.
  context_.ini.FailWritesTo("");
  EXPECT_EQ(Group("u6", "#设置主人" + code), 1);
  EXPECT_EQ(context_.MasterId(), "u6");
  EXPECT_EQ(context_.ini.Read(MasterFile(), kMasterSection, kMasterKey, ""), "u6");
  EXPECT_EQ(LastGroupReply(), "设置主人成功");
  EXPECT_EQ(LastLog(), "设置主人：用户 u6 已成为主人（原主人：master）");

  context_.SetDataFolder("");  // before Init
  EXPECT_EQ(Group("u7", "#设置主人"), 1);
  EXPECT_EQ(LastLog(), "设置主人：插件还没有数据目录（框架尚未调用Init），验证码无处保存，未生成验证码");
  EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
}

// A stranger who asks every 100 ms for 30 s, from 4 threads at once: each
// ten seconds one request costs a derivation and issues a code, one is told
// to wait, the rest get nothing; the operator's code, asked for meanwhile,
// binds at the first try.
TEST_F(DispatchTest, AStrangerAskingOverAndOverNeitherReplacesTheCodeNorCostsDerivations) {
  const int runs = context_.keys.runs;
  std::string code;
  for (int tick = 0; tick < 300; ++tick) {  // every 100 ms
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([this, tick] {
        context_.system.PauseUntil(fakehost::FakeEnv::kStartMicroseconds + tick * 100000);
        Group("s-stranger", "#设置主人");
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (tick == 42) {  // 4.2 s in
      context_.system.PauseUntil(fakehost::FakeEnv::kStartMicroseconds + tick * 100000);
      code = Ask("s-owner");
    }
  }
  EXPECT_EQ(context_.keys.runs - runs, 3 + 1);  // the stranger's at 0, 10 and 20 s; the operator's
  EXPECT_EQ(PrivateAnswers("s-stranger").size(), 3u);
  for (const std::string& answer : PrivateAnswers("s-stranger")) {
    EXPECT_EQ(answer, "验证码请求过于频繁：每10秒只能请求一次，刚才的验证码10分钟内有效");
  }
  const int before = context_.keys.runs;
  EXPECT_EQ(Group("s-owner", "#设置主人" + code), 1);
  EXPECT_EQ(context_.MasterId(), "s-owner");
  EXPECT_EQ(context_.keys.runs - before, 1);
}

// A code is good for ten minutes from its issue: at 9:59 it binds; at 10:00
// the sender hears that it has expired, without a derivation, and asks again.
TEST_F(DispatchTest, ACodeExpiresAfterTenMinutes) {
  const std::string early = Ask("e-early");
  const std::string late = Ask("e-late");
  Later(599 * 1000);
  EXPECT_EQ(Group("e-early", "#设置主人" + early), 1);
  EXPECT_EQ(context_.MasterId(), "e-early");
  Later(1000);
  const int runs = context_.keys.runs;
  EXPECT_EQ(Group("e-late", "#设置主人" + late), 1);
  EXPECT_EQ(context_.MasterId(), "e-early");
  EXPECT_EQ(PrivateAnswers("e-late"), std::vector<std::string>({"验证码已过期（10分钟内有效），请重新发送#设置主人"}));
  EXPECT_EQ(context_.keys.runs, runs);
  EXPECT_EQ(Group("e-late", "#设置主人" + Ask("e-late")), 1);
  EXPECT_EQ(context_.MasterId(), "e-late");
}

// Eight codes are kept; the ninth sender's takes the oldest one's place.
TEST_F(DispatchTest, TheNinthSendersCodeTakesTheOldestOnesPlace) {
  std::vector<std::string> codes;
  for (int i = 1; i <= 9; ++i) {
    codes.push_back(Ask("n" + std::to_string(i)));
    Later(1000);
  }
  EXPECT_EQ(Group("n1", "#设置主人" + codes[0]), 1);
  EXPECT_EQ(PrivateAnswers("n1"), std::vector<std::string>({"验证码错误"}));
  for (int i = 9; i >= 2; --i) {
    EXPECT_EQ(Group("n" + std::to_string(i), "#设置主人" + codes[i - 1]), 1);
    EXPECT_EQ(context_.MasterId(), "n" + std::to_string(i));
  }
}

// 主人.ini of an earlier version holds one pending code for whoever sends
// it: it still binds, any sender, once; new requests leave it alone.
TEST_F(DispatchTest, AnEarlierVersionsPendingCodeStillBindsOnce) {
  const std::string record = SealVerificationCode("0123456789", context_.keys);
  ASSERT_TRUE(context_.ini.Write(MasterFile(), kCodeSection, kCodeKey, record));
  Ask("o-other");
  EXPECT_EQ(context_.ini.Read(MasterFile(), kCodeSection, kCodeKey, ""), record);
  EXPECT_EQ(Group("o-anyone", "#设置主人 01234 56789"), 1);
  EXPECT_EQ(context_.MasterId(), "o-anyone");
  EXPECT_EQ(context_.ini.Read(MasterFile(), kCodeSection, kCodeKey, "x"), "");
  EXPECT_EQ(Group("o-second", "#设置主人0123456789"), 1);
  EXPECT_EQ(PrivateAnswers("o-second"), std::vector<std::string>({"验证码错误"}));
  EXPECT_EQ(context_.MasterId(), "o-anyone");
}

// Codes issued on many threads at once, one sender each: every sender gets a
// code of its own, and each binds its sender.
TEST_F(DispatchTest, CodesAskedForOnManyThreadsEachBindTheirSender) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] { Group("issuer" + std::to_string(t), "#设置主人"); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) {
    const std::string sender = "issuer" + std::to_string(t);
    EXPECT_EQ(Group(sender, "#设置主人" + CodeOf(sender)), 1);
    EXPECT_EQ(context_.MasterId(), sender);
  }
}

// "群发帮助": the master's, in a group and one-to-one, one line per command
// and the settings in use; from anyone else nothing is sent.
TEST_F(DispatchTest, HelpListsTheCommandsAndTheSettings) {
  context_.SetTemplateId("102000001_1700000000");
  context_.mode = SendMode::kMarkdown;
  context_.SetLimits({30, 8, 60});
  EXPECT_EQ(Group("stranger", "群发帮助"), 0);
  FriendMessage privately;
  privately.senderId = "stranger";
  privately.text = "群发帮助";
  EXPECT_EQ(HandleFriendMessage(context_, privately), 0);
  EXPECT_TRUE(FakeHost::Instance().Calls().empty());

  EXPECT_EQ(Group("master", "群发帮助"), 0);
  const std::string inGroup = LastGroupReply();
  privately.senderId = "master";
  EXPECT_EQ(HandleFriendMessage(context_, privately), 0);
  const std::vector<std::string> oneToOne = PrivateAnswers("master");
  ASSERT_EQ(oneToOne.size(), 1u);
  EXPECT_EQ(inGroup, "\r\n" + oneToOne[0]);
  const std::string& help = oneToOne[0];
  for (const GroupCommand& command : GroupCommands()) {
    EXPECT_NE(help.find("\r\n" + std::string(command.word)), std::string::npos) << command.word;
  }
  for (const char* line :
       {"\r\n继续群发：", "\r\n撤回群发：", "\r\n发送模式：Markdown\r\n", "\r\n模版ID：102000001_1700000000\r\n",
        "\r\n重试上限秒数：30\r\n", "\r\n最多线程数：8\r\n", "\r\n撤回时限秒数：60\r\n", "\r\n上次送达记录：无"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(help.substr(help.size() - std::string("无").size()), "无");  // the last line

  // The newest plain report's path, not the files kept beside it.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tovrel-help-test-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "群发记录");
  for (const char* name :
       {"20270102-200500-发群聊.csv", "20270102-200501-发群聊-继续1.csv", "20270102-200500-发群聊.job.json"}) {
    std::ofstream(folder / "群发记录" / name) << "x";
  }
  context_.SetDataFolder(folder.string() + "/");
  EXPECT_NE(
      BroadcastHelp(context_).find("\r\n上次送达记录：" + folder.string() + "/群发记录\\20270102-200500-发群聊.csv"),
      std::string::npos)
      << BroadcastHelp(context_);
  std::filesystem::remove_all(folder);
}

// The help fits one chat message whatever the path and the template ID; a
// template ID pasted by mistake is cut short, a path of the longest kind keeps
// its end.
TEST(BroadcastHelpTextTest, FitsOneMessage) {
  const auto characters = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at += GbkCharacterLength(text, at)) ++n;
    return n;
  };
  // As long as a path of the system's ANSI functions can be (259 characters).
  const std::string tail = "\\插件数据\\Tovrel\\群发记录\\20270102-200500-发群聊-2.csv";
  const std::string longPath = "D:\\" + std::string(259 - 3 - characters(tail), 'x') + tail;
  ASSERT_EQ(characters(longPath), 259u);
  const std::string text = BroadcastHelpText("纯文本", std::string(300, '7'), {300, 64, 120}, longPath);
  EXPECT_LE(characters(text), 600u);
  EXPECT_NE(text.find("\r\n模版ID：" + std::string(32, '7') + "…\r\n"), std::string::npos);
  // The last 119 characters: some of the x's and the tail.
  EXPECT_NE(text.find("\r\n上次送达记录：…" + std::string(119 - characters(tail), 'x') + tail), std::string::npos)
      << text;
  const std::string shortPath = "D:\\框架" + tail;
  EXPECT_NE(BroadcastHelpText("纯文本", "", {}, shortPath).find("\r\n上次送达记录：" + shortPath), std::string::npos);
  EXPECT_NE(BroadcastHelpText("纯文本", "", {}, "").find("\r\n模版ID：未设置\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tovrel
