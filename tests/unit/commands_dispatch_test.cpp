// Dispatch natively, on the fake host (dispatch_fixture.h): which command a
// text reaches, master-only commands from others, "群发帮助". Master binding
// through dispatch is tested beside the binding (commands_binding_test.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/binding/master_file.h"
#include "commands/broadcast/help.h"
#include "commands/command_table.h"
#include "commands/command_words.h"
#include "commands/dispatch.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "dispatch_fixture.h"
#include "fake_host.h"
#include "hostapi/host_abi.h"
#include "platform/clock.h"

namespace tovrel {
namespace {

namespace abi = hostabi;
using dispatchtest::DispatchTest;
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
      {"取缓存全部群 ", "取缓存全部群"},
      {" 取缓存全部群", "取缓存全部群"},
      {"\t取缓存全部群\r\n", "取缓存全部群"},
      {"停止群发", "停止群发"},
      {"停止群发 ", "停止群发"},
      {"　停止群发　", "停止群发"},
      {"群发状态", "群发状态"},
      {"群发状态\n", "群发状态"},
      {"群发状态x", "(none)"},
      {"群发状态 x", "(none)"},
      {"群 发状态", "(none)"},
      {"群发帮助", "群发帮助"},
      {"群发帮助 ", "群发帮助"},
      {"继续群发 \r", "继续群发"},
      {" \t撤回群发", "撤回群发"},
      {" 发群聊标题::a", "(none)"},
      {" \t\r\n　", "(none)"},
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
      {"取缓存全部群", "取缓存全部群"}, {"停止群发", "停止群发"},  {"群发状态", "群发状态"},
      {"群发帮助", "群发帮助"},         {"群发帮助 ", "群发帮助"}, {"　群发状态\r\n", "群发状态"},
      {"发群聊标题::a", "(none)"},      {"#设置主人", "(none)"},   {"返回a", "(none)"},
      {"群发预览a::b", "群发预览"},     {"排除群 清空", "排除群"}, {"指定群", "指定群"},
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
  EXPECT_LE(characters(text), 650u);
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
