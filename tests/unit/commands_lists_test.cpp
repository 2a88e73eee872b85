// The group lists ("排除群", "指定群") and the preview ("群发预览") natively,
// on the fake host with a data folder of each test's own: the commands'
// replies and the file after each, hand-edited files, and the preview's two
// host calls against what a broadcast's target receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "broadcast_fixture.h"
#include "commands/broadcast/group_list.h"
#include "commands/dispatch.h"
#include "commands/operator_texts.h"

namespace tovrel::broadcasttest {
namespace {

class ListsTest : public BroadcastFixture {
 protected:
  std::string ListPath(GroupListKind kind) const { return folder_ + GroupListFileName(kind); }

  // The file's bytes, or nothing when it is not there.
  std::optional<std::string> FileOf(GroupListKind kind) const {
    std::ifstream in(ListPath(kind), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void WriteFile(GroupListKind kind, const std::string& bytes) const {
    std::ofstream(ListPath(kind), std::ios::binary) << bytes;
  }

  // The master's command in the group; the replies it got there.
  Texts SendInGroup(const std::string& text) {
    const std::size_t before = GroupReplies().size();
    const GroupMessage message = MasterMessage(text);
    EXPECT_EQ(HandleGroupMessage(context_, message), 0);
    const Texts replies = GroupReplies();
    return Texts(replies.begin() + static_cast<std::ptrdiff_t>(before), replies.end());
  }
  // The one reply in the group, without the group's leading line break.
  std::string Reply(const std::string& text) {
    const Texts replies = SendInGroup(text);
    EXPECT_EQ(replies.size(), 1u) << text;
    if (replies.size() != 1 || replies[0].rfind("\r\n", 0) != 0) return "(no reply)";
    return replies[0].substr(2);
  }
};

// The arguments with the buttons' IDs masked: every composed keyboard draws
// IDs of its own (random letters), the rest of it is fixed by the fields.
Texts WithoutButtonIds(Texts arguments) {
  static const std::regex kButtonId("\"id\":\"[A-Za-z]+\"");
  for (std::string& argument : arguments) argument = std::regex_replace(argument, kButtonId, "\"id\":\"?\"");
  return arguments;
}

std::string Lines(const Texts& ids) {
  std::string text;
  for (const std::string& id : ids) text += id + "\r\n";
  return text;
}

constexpr GroupListKind kExcluded = GroupListKind::kExcluded;
constexpr GroupListKind kChosen = GroupListKind::kChosen;

TEST_F(ListsTest, EachCommandRepliesWithWhatChangedAndTheFileFollows) {
  Groups({"g1", "g2", "g3", "g4", "g5"});
  const std::string id64(64, '6');
  const std::string id65(65, '6');
  struct Step {
    std::string command;
    std::string reply;
    std::optional<std::string> file;  // nothing: no file
  };
  const Step steps[] = {
      {"排除群", "排除群：名单是空的", std::nullopt},
      {"排除群 列表", "排除群：名单是空的", std::nullopt},
      // Every separator: spaces half and full width, commas half and full width, "、", tabs, line breaks.
      {"排除群 添加 g1 g2，g3、g4,g5　g6\tg7\r\ng8", "排除群：添加8个，现在共8个\r\n其中3个不在缓存群里",
       Lines({"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8"})},
      // No separator after the verb; an ID twice in one command counts once.
      {"排除群添加g1 g9 g9 ,, g2", "排除群：添加1个，现在共9个\r\n其中2个已在名单里\r\n其中1个不在缓存群里",
       Lines({"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9"})},
      {"排除群 添加 g1", "排除群：添加0个，现在共9个\r\n其中1个已在名单里",
       Lines({"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9"})},
      {"排除群 删除 g2、g6 x", "排除群：删除2个，现在共7个\r\n其中1个不在名单里",
       Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9"})},
      {"排除群 删除 x", "排除群：删除0个，现在共7个\r\n其中1个不在名单里",
       Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9"})},
      // 64 bytes is an ID, 65 is none: the whole command is refused.
      {"排除群 添加 " + id64, "排除群：添加1个，现在共8个\r\n其中1个不在缓存群里",
       Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9", id64})},
      {"排除群 添加 g2 " + id65, "排除群：“" + id65 + "”不是群号（超过64字节），名单没有改动",
       Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9", id64})},
      {"排除群 删除 g1 a\x01"
       "b",
       "排除群：“a\x01"
       "b”不是群号（含控制字符），名单没有改动",
       Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9", id64})},
      {"排除群 列表", "排除群（共8个）：\r\ng1\r\ng3\r\ng4\r\ng5\r\ng7\r\ng8\r\ng9\r\n" + id64,
       Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9", id64})},
      // Not the grammar: how it is written, nothing changed. 清空 takes no IDs (no slip empties a list).
      {"排除群 清空 g1", GroupListUsageReply("排除群"), Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9", id64})},
      {"排除群 添加", GroupListUsageReply("排除群"), Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9", id64})},
      {"排除群g1", GroupListUsageReply("排除群"), Lines({"g1", "g3", "g4", "g5", "g7", "g8", "g9", id64})},
      {"排除群 清空", "排除群：已清空，现在共0个", ""},
      {"排除群", "排除群：名单是空的", ""},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Reply(step.command), step.reply) << step.command;
    EXPECT_EQ(FileOf(kExcluded), step.file) << step.command;
  }
  EXPECT_FALSE(FileOf(kChosen)) << "the other list is untouched";
  EXPECT_EQ(
      GroupListUsageReply("排除群"),
      "排除群的用法：排除群 添加 群号…；排除群 删除 群号…；排除群 列表；排除群 清空。群号之间用空格、逗号或“、”分隔");
}

TEST_F(ListsTest, OneHundredIdsAtOnceAndAListReplyShowsFifty) {
  Groups({"c7"});
  Texts ids;
  std::string command = "指定群 添加";
  for (int i = 1; i <= 100; ++i) {
    ids.push_back("c" + std::to_string(i));
    command += (i % 2 == 0 ? "，" : " ") + ids.back();
  }
  EXPECT_EQ(Reply(command), "指定群：添加100个，现在共100个\r\n其中99个不在缓存群里");
  EXPECT_EQ(FileOf(kChosen), Lines(ids));
  std::string list = "指定群（共100个）：";
  for (int i = 0; i < 50; ++i) list += "\r\n" + ids[i];
  EXPECT_EQ(Reply("指定群"), list + "\r\n…共100个");
  EXPECT_EQ(Reply("指定群 列表"), list + "\r\n…共100个");
  const GroupListRead read = ReadGroupList(context_.system, folder_, kChosen);
  EXPECT_TRUE(read.ok()) << read.refusal;
  EXPECT_EQ(read.ids, ids);
  EXPECT_EQ(read.path, ListPath(kChosen));
}

// Hand-edited files: LF or CR LF, white space around IDs and blank lines,
// a UTF-8 mark, repeats kept once.
TEST_F(ListsTest, AHandEditedFileIsReadAsAnOperatorWroteIt) {
  WriteFile(kExcluded, "\xEF\xBB\xBFg1\n\n  g2 \t\r\n\t \r\n　g3　\ng1\r\ng4");
  const GroupListRead read = ReadGroupList(context_.system, folder_, kExcluded);
  EXPECT_TRUE(read.ok()) << read.refusal;
  EXPECT_EQ(read.ids, (Texts{"g1", "g2", "g3", "g4"}));
  EXPECT_EQ(Reply("排除群 添加 g5"), "排除群：添加1个，现在共5个\r\n其中1个不在缓存群里");
  EXPECT_EQ(FileOf(kExcluded), Lines({"g1", "g2", "g3", "g4", "g5"}));

  const GroupListRead missing = ReadGroupList(context_.system, folder_, kChosen);
  EXPECT_TRUE(missing.ok());
  EXPECT_TRUE(missing.ids.empty());
}

// A line that no group ID can be refuses the whole file, with its line and
// path; every command but 清空 is refused and leaves the file as it was.
TEST_F(ListsTest, AFileWithABadLineIsRefusedWithItsLineNumber) {
  const struct {
    std::string bytes;
    std::size_t line;
    std::string why;
  } files[] = {
      {"g1\r\ng2\r\ng\x01x\r\ng4\r\n", 3, "含控制字符"},
      {"g1\n\n\n" + std::string(65, '9') + "\n", 4, "超过64字节"},
      {"g1 g2\r\n", 1, "含空格、逗号或顿号"},
      {"g1\r\ng2，g3\r\n", 2, "含空格、逗号或顿号"},
      {"g1\r\r\n", 1, "含控制字符"},
  };
  for (const auto& file : files) {
    WriteFile(kExcluded, file.bytes);
    const std::string refusal = "排除群名单无法使用：第" + std::to_string(file.line) + "行不是群号（" + file.why +
                                "），文件：" + ListPath(kExcluded);
    const GroupListRead read = ReadGroupList(context_.system, folder_, kExcluded);
    EXPECT_EQ(read.refusal, refusal);
    EXPECT_TRUE(read.ids.empty()) << "nothing of the file is used";
    for (const char* command : {"排除群", "排除群 添加 g9", "排除群 删除 g1"}) {
      EXPECT_EQ(Reply(command), refusal) << command;
      EXPECT_EQ(FileOf(kExcluded), file.bytes) << command;
    }
  }
  EXPECT_EQ(Reply("排除群 清空"), "排除群：已清空，现在共0个");
  EXPECT_EQ(FileOf(kExcluded), "");
}

TEST_F(ListsTest, AListThatCannotBeWrittenIsLeftAsItWas) {
  WriteFile(kChosen, "g1\r\n");
  fs::create_directory(ListPath(kChosen) + ".tmp");  // the temporary file cannot be made
  EXPECT_EQ(Reply("指定群 添加 g2"), "指定群：名单无法写入" + ListPath(kChosen) + "，名单没有改动");
  EXPECT_EQ(Reply("指定群 清空"), "指定群：名单无法写入" + ListPath(kChosen) + "，名单没有改动");
  EXPECT_EQ(FileOf(kChosen), "g1\r\n");
}

TEST_F(ListsTest, OneToOneTheMasterIsAnsweredPrivatelyAndOthersNotAtAll) {
  FriendMessage message;
  message.senderId = "stranger";
  message.messageId = "p1";
  message.text = "指定群 添加 g1";
  EXPECT_EQ(HandleFriendMessage(context_, message), 0);
  EXPECT_TRUE(FakeHost::Instance().Calls().empty());
  EXPECT_FALSE(FileOf(kChosen));

  message.senderId = "master";
  EXPECT_EQ(HandleFriendMessage(context_, message), 0);
  const std::vector<Call> answers = FakeHost::Instance().CallsTo(abi::kSendPrivateMessage);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].arguments, (Texts{"master", "指定群：添加1个，现在共1个\r\n其中1个不在缓存群里", "", "p1"}));
  EXPECT_EQ(FileOf(kChosen), "g1\r\n");
}

// --- 群发预览 -------------------------------------------------------------------------

class PreviewTest : public BroadcastFixture {
 protected:
  // What the one target of a 发群聊 of kFields receives: its host call.
  Call TargetsCall(SendMode mode) {
    Groups({"g7"});
    EXPECT_EQ(Broadcast(mode), CommandOutcome::kDone);
    EXPECT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
    const std::vector<Call> sends = TargetSends(FunctionOf(mode));
    FakeHost::Instance().Reset();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    EXPECT_EQ(sends.size(), 1u);
    return sends.empty() ? Call{} : sends[0];
  }
  bool FolderEmpty() const { return fs::is_empty(folder_); }
};

TEST_F(PreviewTest, TwoCallsToTheChatWhereItWasTypedTheSecondWhatATargetGets) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    context_.SetTemplateId("tpl_7");
    const Call target = TargetsCall(mode);
    const std::string line = mode == SendMode::kMarkdown
                                 ? "预览：以下是每个目标将收到的消息（发送模式：Markdown，模版ID：tpl_7）"
                                 : "预览：以下是每个目标将收到的消息（发送模式：纯文本）";
    for (const bool oneToOne : {false, true}) {
      SCOPED_TRACE(std::string(NameOf(mode)) + (oneToOne ? ", one-to-one" : ", in a group"));
      FakeHost::Instance().Reset();
      context_.mode = mode;
      if (oneToOne) {
        FriendMessage message;
        message.senderId = "master";
        message.messageId = "p1";
        message.text = std::string("群发预览") + kFields;
        EXPECT_EQ(HandleFriendMessage(context_, message), 0);
      } else {
        GroupMessage message = Command("群发预览");
        EXPECT_EQ(HandleGroupMessage(context_, message), 0);
      }
      const std::vector<Call> calls = FakeHost::Instance().Calls();
      ASSERT_EQ(calls.size(), 2u);
      const std::string chat = oneToOne ? "master" : "g0";
      EXPECT_EQ(calls[0].function, oneToOne ? abi::kSendPrivateMessage : abi::kSendGroupMessage);
      EXPECT_EQ(calls[0].arguments, (Texts{chat, oneToOne ? line : "\r\n" + line, "", oneToOne ? "p1" : "m1"}));
      // The target's call, byte for byte but for the target and the buttons' IDs.
      const char* function = mode == SendMode::kMarkdown
                                 ? (oneToOne ? abi::kSendPrivateMarkdown : abi::kSendGroupMarkdown)
                                 : (oneToOne ? abi::kSendPrivateMessage : abi::kSendGroupMessage);
      EXPECT_EQ(calls[1].function, function);
      Texts expected = target.arguments;
      expected.at(0) = chat;
      EXPECT_EQ(WithoutButtonIds(calls[1].arguments), WithoutButtonIds(expected));
      EXPECT_TRUE(FolderEmpty()) << "no job, no report";
    }
  }
}

TEST_F(PreviewTest, RefusesAsABroadcastDoesWhereItWasTyped) {
  context_.SetTemplateId("");
  const struct {
    SendMode mode;
    std::string fields;
    std::string refusal;  // one-to-one; in a group after its line break, but for 参数不足
    bool lineBreak;
  } cases[] = {
      {SendMode::kPlainText, "标题::一::二::A::d::v::1", TooFewFieldsReply("群发预览"), false},
      {SendMode::kMarkdown, "标题::一::二::A::d::v::1::", TooFewFieldsReply("群发预览"), false},
      {SendMode::kMarkdown, kFields, "未设置模版ID，请在插件设置中选择Markdown并填写模版ID", true},
  };
  for (const auto& c : cases) {
    context_.mode = c.mode;
    FakeHost::Instance().Reset();
    GroupMessage inGroup = Command("群发预览");
    inGroup.text = "群发预览" + c.fields;
    EXPECT_EQ(HandleGroupMessage(context_, inGroup), 0);
    FriendMessage privately;
    privately.senderId = "master";
    privately.messageId = "p1";
    privately.text = inGroup.text;
    EXPECT_EQ(HandleFriendMessage(context_, privately), 0);
    const std::vector<Call> calls = FakeHost::Instance().Calls();
    ASSERT_EQ(calls.size(), 2u) << c.fields;
    EXPECT_EQ(calls[0].arguments, (Texts{"g0", (c.lineBreak ? "\r\n" : "") + c.refusal, "", "m1"}));
    EXPECT_EQ(calls[1].function, abi::kSendPrivateMessage);
    EXPECT_EQ(calls[1].arguments, (Texts{"master", c.refusal, "", "p1"}));
  }
  EXPECT_TRUE(FolderEmpty());
}

}  // namespace
}  // namespace tovrel::broadcasttest
