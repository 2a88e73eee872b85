// Choosing who gets a broadcast, on the fake host and clock: the 排除群 list
// left out of 发群聊 and of its resumes, 发指定群 to the 指定群 list, and
// 群发记录 over broadcasts of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_fixture.h"
#include "commands/broadcast/job_file.h"
#include "commands/broadcast/recall.h"
#include "commands/dispatch.h"

namespace tovrel {
namespace {

using namespace broadcasttest;

class ChooseTest : public BroadcastFixture {
 protected:
  void Say(const std::string& text) {
    const GroupMessage message = MasterMessage(text);
    HandleGroupMessage(context_, message);
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  }
  // A list file as an operator would leave it, one ID a line.
  void WriteList(const char* name, const Texts& ids) {
    std::ofstream file(folder_ + name, std::ios::binary);
    for (const std::string& id : ids) file << id << "\r\n";
  }
  // The targets sent to, in the order of their turns (the workers of
  // Markdown mode reach the host in any order).
  Texts Sent(const char* function) {
    std::vector<Call> sends = TargetSends(function);
    std::stable_sort(sends.begin(), sends.end(),
                     [](const Call& a, const Call& b) { return a.microseconds < b.microseconds; });
    Texts targets;
    for (const Call& call : sends) targets.push_back(call.arguments.at(0));
    return targets;
  }
  Texts JobExcluded() {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_ + "群发记录")) {
      if (entry.path().string().find(".job.json") == std::string::npos) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return ParseJobText(text).job->excluded;
    }
    return {};
  }
};

Texts Ids(const char* prefix, int from, int to) {
  Texts ids;
  for (int i = from; i <= to; ++i) ids.push_back(prefix + std::to_string(i));
  return ids;
}

// 1,000 cached groups, 50 of them excluded: 950 sends, none to an excluded
// group; the start message, the report and the job agree. A group excluded
// while the broadcast is stopped is not sent by its resume.
TEST_F(ChooseTest, TheExcludedGroupsAreLeftOutOfABroadcastAndItsResume) {
  Groups(1000);
  Texts excluded;
  for (int i = 20; i <= 1000; i += 20) excluded.push_back("g" + std::to_string(i));
  WriteList("排除群.txt", excluded);
  FakeHost::Instance().SetResponder([](const Call& call) {
    const int n = call.arguments.at(0) == "g0" ? 0 : std::stoi(call.arguments.at(0).substr(1));
    return n > 900 && n % 2 == 1 ? kRateLimited : kOk;  // odd groups past 900 are given up
  });
  context_.SetLimits({1, 64});
  Say(std::string("发群聊") + kFields);
  EXPECT_EQ(GroupReplies().at(0), "\r\n开始群发，总共950个群\r\n已排除50个群");
  const Texts sent = Sent(abi::kSendGroupMessage);
  const std::set<std::string> reached(sent.begin(), sent.end());
  EXPECT_EQ(reached.size(), 950u);
  for (const std::string& group : excluded) EXPECT_EQ(reached.count(group), 0u) << group;
  EXPECT_EQ(ReportRows().size(), 950u);
  EXPECT_EQ(JobExcluded(), excluded);

  // Excluded meanwhile: g901 and g903 of the groups left to resume.
  excluded.push_back("g901");
  excluded.push_back("g903");
  WriteList("排除群.txt", excluded);
  FakeHost::Instance().Reset();
  Say("继续群发");
  const std::size_t left = 50;  // the odd groups from 901 to 999
  EXPECT_EQ(GroupReplies().at(0), "\r\n继续群发：上次发群聊共950个群，已发送" + std::to_string(950 - left) +
                                      "个，现在发送剩余的" + std::to_string(left - 2) +
                                      "个（其中2个群已被排除，不再发送）");
  const Texts resent = Sent(abi::kSendGroupMessage);
  EXPECT_EQ(resent.size(), left - 2);
  EXPECT_EQ(std::count(resent.begin(), resent.end(), "g901") + std::count(resent.begin(), resent.end(), "g903"), 0);
}

// 发指定群: the chosen groups less the excluded ones, in the list's order,
// in either mode; with an empty list it is refused and nothing is written.
TEST_F(ChooseTest, AChosenGroupsBroadcastGoesToTheListLessTheExcluded) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    context_.mode = mode;
    Say(std::string("发指定群") + kFields);
    EXPECT_EQ(GroupReplies(), Texts{"\r\n指定群名单是空的，请先发送“指定群 添加 群号”"});
    EXPECT_FALSE(fs::exists(folder_ + "群发记录"));

    Texts chosen = Ids("c", 1, 20);
    std::reverse(chosen.begin(), chosen.end());  // the list's order, not the IDs'
    WriteList("指定群.txt", chosen);
    WriteList("排除群.txt", {"c5", "c10", "c15"});
    Say(std::string("发指定群") + kFields);
    Texts expected;
    for (const std::string& id : chosen) {
      if (id != "c5" && id != "c10" && id != "c15") expected.push_back(id);
    }
    EXPECT_EQ(Sent(FunctionOf(mode)), expected);
    EXPECT_EQ(GroupReplies().at(1), "\r\n开始群发，总共17个群\r\n已排除3个群");
    EXPECT_EQ(GroupReplies().back(), "\r\n发送完成，总共17个群");
    EXPECT_TRUE(LogHas("发指定群结束：已发送17个"));
    TearDown();
  }
}

// Stopped, resumed and recalled like any broadcast.
TEST_F(ChooseTest, AChosenGroupsBroadcastIsStoppedResumedAndRecalled) {
  WriteList("指定群.txt", Ids("c", 1, 6));
  context_.SetLimits({300, 64});
  context_.system.BlockWaitsFrom(900);
  FakeHost::Instance().SetResponder([](const Call& call) {
    if (call.arguments.at(0) == "c4") return kRateLimited;
    return std::string("{\"code\":0,\"message\":\"ok\",\"id\":\"m-" + call.arguments.at(0) + "\"}");
  });
  std::jthread broadcast([&] { Say(std::string("发指定群") + kFields); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(1, 10000));
  Say("停止群发");
  broadcast.join();
  context_.system.BlockWaitsFrom(0);
  FakeHost::Instance().SetResponder([](const Call& call) {
    return std::string("{\"code\":0,\"message\":\"ok\",\"id\":\"m-" + call.arguments.at(0) + "\"}");
  });
  const std::size_t before = Sent(abi::kSendGroupMessage).size();
  Say("继续群发");
  const Texts replies = GroupReplies();
  EXPECT_NE(
      std::find(replies.begin(), replies.end(), "\r\n继续群发：上次发指定群共6个群，已发送3个，现在发送剩余的3个"),
      replies.end());
  const Texts all = Sent(abi::kSendGroupMessage);
  EXPECT_EQ(Texts(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), Texts({"c4", "c5", "c6"}));
  Say("撤回群发");
  Texts recalled;
  for (const Call& call : FakeHost::Instance().CallsTo(abi::kRecallGroupMessage)) {
    recalled.push_back(call.arguments.at(0));
  }
  std::sort(recalled.begin(), recalled.end());
  EXPECT_EQ(recalled, Ids("c", 1, 6));
}

// 群发记录 after six broadcasts of the three kinds, one stopped and resumed
// and one recalled: the newest five, newest first, with their figures.
TEST_F(ChooseTest, TheRecordTellsTheLastFiveBroadcasts) {
  Say("群发记录");
  EXPECT_EQ(GroupReplies().back(), "\r\n还没有群发记录");
  Groups(4);
  Friends(3);
  WriteList("指定群.txt", {"c1", "c2"});
  context_.SetLimits({1, 64});
  const auto sendAllBut = [](const std::string& refused) {
    FakeHost::Instance().SetResponder([refused](const Call& call) {
      if (call.arguments.at(0) == refused) return kRateLimited;
      return std::string("{\"code\":0,\"message\":\"ok\",\"id\":\"m-" + call.arguments.at(0) + "\"}");
    });
  };
  sendAllBut("");
  Say(std::string("发群聊") + kFields);  // #1: out of the five shown
  Say(std::string("发好友") + kFields);  // #2
  sendAllBut("c2");
  Say(std::string("发指定群") + kFields);  // #3: c2 given up
  sendAllBut("");
  Say("继续群发");                       // #3 finished by its resume
  Say(std::string("发群聊") + kFields);  // #4
  Say("撤回群发");                       // #4 recalled
  FakeHost::Instance().SetResponder([](const Call& call) {
    return call.arguments.at(0) == "g2" ? std::string("{\"code\":11255,\"message\":\"机器人已被移出该群\"}") : kOk;
  });
  Say(std::string("发群聊") + kFields);  // #5: g2 refused
  sendAllBut("u3");
  Say(std::string("发好友") + kFields);  // #6: u3 given up
  Say("群发记录");
  const std::string when = " 01-02 20:05 ";
  EXPECT_EQ(GroupReplies().back(), "\r\n#6 发好友" + when + "已发送2/3，失败0，放弃1，撤回0，可以继续\r\n" +
                                       "#5 发群聊" + when + "已发送3/4，失败1，放弃0，撤回0，可以继续\r\n" +
                                       "#4 发群聊" + when + "已发送4/4，失败0，放弃0，撤回4，已撤回\r\n" +
                                       "#3 发指定群" + when + "已发送2/2，失败0，放弃0，撤回0，已完成\r\n" +
                                       "#2 发好友" + when + "已发送3/3，失败0，放弃0，撤回0，已完成");
}

}  // namespace
}  // namespace tovrel
