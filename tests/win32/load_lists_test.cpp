// Big target lists: ten thousand cached groups and a sibling ID file of ten
// thousand users. Counting and reading them is instant; a broadcast paces its
// targets 20 ms apart, so the short form broadcasts to the first of them and
// the long form (TOVREL_LOAD_LONG=1) to all ten thousand, in both modes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/broadcast/friend_targets.h"
#include "hostapi/host_abi.h"
#include "load_fixture.h"
#include "platform/env.h"
#include "text.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using loadtest::BroadcastBooks;
using loadtest::GroupList;
using loadtest::kGroup;
using loadtest::kMarkdownMode;
using loadtest::kOwner;
using loadtest::kPlainMode;
using Texts = std::vector<std::string>;

constexpr std::size_t kBig = 10000;

// Six-digit IDs, as long as real ones.
Texts Ids(const char* prefix, std::size_t n) { return loadtest::Ids(prefix, n, 100000); }

// The sibling plug-in's file: other sections around 修仙ID, one line per user.
std::string FriendFile(const Texts& users) {
  std::string text = "[设置]\r\n版本=3\r\n[修仙ID]\r\n";
  for (std::size_t i = 0; i < users.size(); ++i) text += users[i] + "=道号" + std::to_string(i) + "\r\n";
  return text + "[排行]\r\n" + users.front() + "=1\r\n";
}

class BigListTest : public loadtest::LoadFixture {
 protected:
  // One broadcast in each mode to `targets`, under the books, with its
  // start announcing `announced` targets.
  void BroadcastInBothModes(bool friends, const Texts& targets) {
    for (const char* mode : {kPlainMode, kMarkdownMode}) {
      SCOPED_TRACE(mode);
      loadtest::FaultCase fault;
      Mode(mode);
      auto books = std::make_shared<BroadcastBooks>(
          loadtest::ReplyRules{1, false, host::SentReply(), host::RateLimitReply(), 30});
      books->Install();
      const std::uint64_t mark = Record().LastSequence();
      const double start = loadtest::Seconds();
      Broadcast(*books, friends, targets);
      const double returned = loadtest::Seconds() - start;
      ExpectBooksBalance(*books, 600000);
      const std::string unit = friends ? "个好友" : "个群";
      const std::string startText =
          (friends ? "\r\n开始群发好友，总共" : "\r\n开始群发，总共") + std::to_string(targets.size()) + unit;
      bool announced = false;
      for (const HostCall& call : Record().CallsSince(mark)) {
        announced = announced || (call.function == abi::kSendGroupMessage && call.arguments.at(1) == startText);
      }
      EXPECT_TRUE(announced);
      char line[200];
      std::snprintf(line, sizeof line, "%s broadcast to %zu %s in %s mode: the command returned after %.1f s",
                    friends ? "a friend" : "a group", targets.size(), friends ? "users" : "groups",
                    host::GbkToUtf8(mode).c_str(), returned);
      loadtest::Report(line);
    }
  }
};

TEST_F(BigListTest, TenThousandCachedGroups) {
  const Texts groups = Ids("g", kBig);
  Record().SetCachedGroups(GroupList(groups));
  {
    loadtest::FaultCase fault;
    const double start = loadtest::Seconds();
    const std::uint64_t mark = Record().LastSequence();
    plugin_.GroupMessage(kGroup, kOwner, "取缓存全部群");
    plugin_.FriendMessage(kOwner, "取缓存全部群");
    const double seconds = loadtest::Seconds() - start;
    const std::vector<HostCall> heard = Record().CallsSince(mark);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[1].arguments[1], "\r\n━━━━━━━━━━━━\r\n┃缓存全部群数：10000个群\r\n━━━━━━━━━━━━");
    EXPECT_EQ(heard[3].arguments[1], "━━━━━━━━━━━━\r\n┃缓存全部群数：10000个群\r\n━━━━━━━━━━━━");
    char line[120];
    std::snprintf(line, sizeof line, "10000 cached groups counted twice in %.3f s", seconds);
    loadtest::Report(line);
    // Too few fields: the list is read, then nothing but the answer.
    const std::vector<HostCall> tooFew = Master("发群聊a::b::c::d::e::f::g");
    ASSERT_EQ(tooFew.size(), 2u);
    EXPECT_EQ(tooFew[1].arguments[1],
              "参数不足\r\n格式：发群聊标题::内容一::内容二::按钮布局::按钮数据::点击后文字::动作类型::"
              "样式（8个字段，详见群发帮助）");
  }
  const Texts targets(groups.begin(), groups.begin() + loadtest::Sized<std::size_t>(150, kBig));
  Record().SetCachedGroups(GroupList(targets));
  BroadcastInBothModes(false, targets);
}

TEST_F(BigListTest, ASiblingIdFileOfTenThousandUsers) {
  const Texts users = Ids("u", kBig);
  broadcasttest::WriteFriendFile(FriendFile(users));
  {
    loadtest::FaultCase fault;
    // The scan the friend broadcast makes, on the file as it lies beside the host.
    const std::string path = tovrel::FriendIdFilePath(testsupport::Gbk(testsupport::ExeDirectory()));
    const double start = loadtest::Seconds();
    const Texts keys = tovrel::ListSectionKeys(tovrel::SystemEnv(), path, "修仙ID");
    const double seconds = loadtest::Seconds() - start;
    EXPECT_TRUE(keys == users) << keys.size() << " keys";
    // The DLL reads the same file for a friend broadcast with too few fields.
    const std::vector<HostCall> tooFew = Master("发好友a::b::c::d::e::f::g");
    ASSERT_EQ(tooFew.size(), 1u);
    EXPECT_EQ(tooFew[0].arguments[1],
              "参数不足\r\n格式：发好友标题::内容一::内容二::按钮布局::按钮数据::点击后文字::动作类型::"
              "样式（8个字段，详见群发帮助）");
    char line[120];
    std::snprintf(line, sizeof line, "a sibling ID file of 10000 users (%zu KiB) scanned in %.3f s",
                  FriendFile(users).size() / 1024, seconds);
    loadtest::Report(line);
  }
  const Texts targets(users.begin(), users.begin() + loadtest::Sized<std::size_t>(150, kBig));
  broadcasttest::WriteFriendFile(FriendFile(targets));
  BroadcastInBothModes(true, targets);
}

}  // namespace
