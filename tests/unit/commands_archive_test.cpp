// The archive of broadcasts on the fake host and clock: which broadcast is
// the last whatever the clock does, what a broadcast that could not keep
// its records refuses, recalls read back, lost rows, one broadcast of a kind
// at a time, refusals filed as failures, the door that Disable closes, and
// a stop that cannot wait for itself.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_fixture.h"
#include "commands/broadcast/archive_names.h"
#include "commands/broadcast/control.h"
#include "commands/broadcast/job_file.h"
#include "commands/broadcast/recall.h"
#include "commands/broadcast/send_reply.h"
#include "commands/dispatch.h"
#include "platform/clock.h"

namespace tovrel {
namespace {

using namespace broadcasttest;

constexpr std::int64_t kHourUs = 3600LL * 1000000;
const std::string kRemoved = "{\"code\":11255,\"message\":\"机器人已被移出该群\"}";

std::string SentWithId(const Call& call) {
  return "{\"code\":0,\"message\":\"ok\",\"id\":\"id-" + call.arguments.at(0) + "\",\"timestamp\":1735800000}";
}

class ArchiveTest : public BroadcastFixture {
 protected:
  void SetUp() override {
    BroadcastFixture::SetUp();
    context_.SetLimits({1, 64});  // a target still refused after a second is given up
  }

  int Say(const std::string& text) {
    const GroupMessage message = MasterMessage(text);
    return HandleGroupMessage(context_, message);
  }
  void SayAndWait(const std::string& text) {
    Say(text);
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  }

  // Targets whose ID ends in 1 are sent (with a message ID); the others are
  // refused with the rate-limit answer until given up.
  void SendOnlyTheFirsts() {
    FakeHost::Instance().SetResponder([this](const Call& call) {
      if (call.arguments.at(0) == "g0") return kOk;
      if (call.arguments.at(0).back() != '1') return kRateLimited;
      Deliver(call);
      return SentWithId(call);
    });
  }
  void SendAll() {
    FakeHost::Instance().SetResponder([this](const Call& call) {
      if (call.arguments.at(0) == "g0") return kOk;
      Deliver(call);
      return SentWithId(call);
    });
  }

  std::size_t Mark() const { return GroupReplies().size(); }
  Texts RepliesSince(std::size_t mark) {
    const Texts all = GroupReplies();
    return Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }
  Texts RecalledTargets() {
    Texts targets;
    for (const Call& call : FakeHost::Instance().CallsTo(abi::kRecallGroupMessage)) {
      targets.push_back(call.arguments.at(0));
    }
    std::sort(targets.begin(), targets.end());
    return targets;
  }

  std::map<std::string, int> delivered_;
  std::mutex deliveredMutex_;
  void Deliver(const Call& call) {
    std::lock_guard<std::mutex> lock(deliveredMutex_);
    ++delivered_[call.arguments.at(0)];
  }
  std::map<std::string, int> Delivered() {
    std::lock_guard<std::mutex> lock(deliveredMutex_);
    return delivered_;
  }
};

// Broadcasts A then B with the clock set back an hour between them: B is
// the last. "继续群发" continues B (and says A is still unfinished);
// "撤回群发" takes back B's messages and none of A's, even with the clock
// set forward meanwhile; after it, B is never resumed.
TEST_F(ArchiveTest, TheLastBroadcastIsTheNewestWhateverTheClock) {
  SendOnlyTheFirsts();
  Groups(Texts{"a1", "a2"});
  SayAndWait(std::string("发群聊") + kFields);
  context_.system.ShiftLocalTime(-kHourUs);
  Groups(Texts{"b1", "b2"});
  SayAndWait(std::string("发群聊") + kFields);

  SendAll();
  std::size_t mark = Mark();
  SayAndWait("继续群发");
  EXPECT_EQ(RepliesSince(mark).at(0),
            "\r\n继续群发：上次发群聊共2个群，已发送1个，现在发送剩余的1个（此后还有1次群发未完成）");
  EXPECT_EQ(Delivered(), (std::map<std::string, int>{{"a1", 1}, {"b1", 1}, {"b2", 1}}));

  context_.system.ShiftLocalTime(2 * kHourUs);  // every message looks old by the wall clock
  SayAndWait("撤回群发");
  EXPECT_EQ(RecalledTargets(), Texts({"b1", "b2"}));
  mark = Mark();
  SayAndWait("继续群发");
  EXPECT_EQ(RepliesSince(mark), Texts{"\r\n上次的群发已撤回，不能继续"});
  EXPECT_EQ(Delivered().size(), 3u);
}

// The last broadcast's job could not be written: both commands refuse with
// the reason and the path, and nothing of the broadcast before is touched.
TEST_F(ArchiveTest, ABroadcastThatCouldNotKeepItsJobIsRefusedNotAnOlderOne) {
  SendOnlyTheFirsts();
  Groups(Texts{"a1", "a2"});
  SayAndWait(std::string("发群聊") + kFields);
  const std::string base = BaseName(context_.system.LocalNow(), BroadcastKind::kGroups, 1);
  const std::string jobPath = folder_ + "群发记录\\" + base + ".job.json";
  fs::create_directories(folder_ + "群发记录/" + base + ".job.json");  // a folder where the job should be
  Groups(Texts{"b1", "b2"});
  SayAndWait(std::string("发群聊") + kFields);
  EXPECT_EQ(GroupReplies().back(),
            "\r\n发送完成，总共2个群\r\n这次群发不能用“继续群发”完成：任务文件无法写入（" + jobPath + "）");

  SendAll();
  const std::size_t sends = FakeHost::Instance().CallsTo(abi::kSendGroupMessage).size();
  const std::size_t mark = Mark();
  SayAndWait("继续群发");
  SayAndWait("撤回群发");
  EXPECT_EQ(RepliesSince(mark), Texts({"\r\n无法继续群发：任务文件无法写入（" + jobPath + "），没有发送任何消息",
                                       "\r\n无法撤回群发：任务文件无法写入（" + jobPath + "），没有撤回任何消息"}));
  EXPECT_EQ(FakeHost::Instance().CallsTo(abi::kSendGroupMessage).size(), sends + 2);  // the two answers
  EXPECT_TRUE(RecalledTargets().empty());
}

// A recall stopped after two messages, run again, takes back only the rest;
// a third has nothing left and calls nothing.
TEST_F(ArchiveTest, RecallsReadBackWhatWasTakenBack) {
  SendAll();
  Groups(5);
  SayAndWait(std::string("发群聊") + kFields);
  std::atomic<int> calls{0};
  FakeHost::Instance().SetRecallResponder([&](const Call&) {
    if (++calls == 2) context_.Broadcasts().Recall()->Stop(StopReason::kByMaster);
    return std::string("1");
  });
  SayAndWait("撤回群发");
  EXPECT_EQ(RecalledTargets(), Texts({"g1", "g2"}));
  EXPECT_EQ(GroupReplies().back(),
            "\r\n撤回已停止：已撤回2条，撤回失败0条，超过撤回时限0条，没有消息ID的0条，未撤回3条");

  FakeHost::Instance().SetRecallResponder(nullptr);
  std::size_t mark = Mark();
  SayAndWait("撤回群发");
  EXPECT_EQ(RepliesSince(mark).at(0), "\r\n开始撤回：上次发群聊已发送的3条消息，其中3条有消息ID");
  EXPECT_EQ(RecalledTargets(), Texts({"g1", "g2", "g3", "g4", "g5"}));

  mark = Mark();
  SayAndWait("撤回群发");
  EXPECT_EQ(RepliesSince(mark), Texts{"\r\n没有可以撤回的群发消息"});
  EXPECT_EQ(RecalledTargets().size(), 5u);
}

// A resume whose report cannot be made sends nothing; once it can, it sends
// the rest, each once.
TEST_F(ArchiveTest, AResumeThatCannotKeepItsReportSendsNothing) {
  SendOnlyTheFirsts();
  Groups(Texts{"g1", "g2", "g3"});
  SayAndWait(std::string("发群聊") + kFields);
  context_.system.RefuseCreates([](const std::string& path) { return path.find("-继续") != std::string::npos; });
  SendAll();
  const std::size_t mark = Mark();
  SayAndWait("继续群发");
  const Texts replies = RepliesSince(mark);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].rfind("\r\n无法继续群发：继续群发的送达记录无法创建（" + folder_ + "群发记录\\", 0), 0u)
      << replies[0];
  EXPECT_EQ(Delivered(), (std::map<std::string, int>{{"g1", 1}}));
  context_.system.RefuseCreates(nullptr);
  SayAndWait("继续群发");
  EXPECT_EQ(Delivered(), (std::map<std::string, int>{{"g1", 1}, {"g2", 1}, {"g3", 1}}));
}

// The disk fills up halfway through a broadcast: the rows after it are lost,
// the broadcast goes on and ends saying it cannot be resumed, and
// "继续群发" refuses rather than send the targets whose rows were lost again.
TEST_F(ArchiveTest, RowsLostHalfwayLeaveABroadcastThatIsNotResumed) {
  Groups(300);
  std::atomic<int> sends{0};
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  FakeHost::Instance().SetResponder([&](const Call& call) {
    if (call.arguments.at(0) == "g0") return kOk;
    if (++sends == 150) {
      rlimit full = before;
      full.rlim_cur = 4096;  // the report has grown past it, the archive's index has not
      setrlimit(RLIMIT_FSIZE, &full);
    }
    if (call.arguments.at(0) == "g300") return kRateLimited;
    Deliver(call);
    return kOk;
  });
  SayAndWait(std::string("发群聊") + kFields);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  const std::string report =
      folder_ + "群发记录\\" + BaseName({2027, 1, 2, 20, 5, 0, 0}, BroadcastKind::kGroups, 1) + ".csv";
  const std::string why = "送达记录有一行无法写入（" + report + "）";
  EXPECT_EQ(GroupReplies().back(), "\r\n发送完成，总共300个群\r\n这次群发不能用“继续群发”完成：" + why);
  EXPECT_TRUE(LogHas("发群聊：送达记录有一行无法写入（" + report + "），这次群发不能再继续"));
  SendAll();
  SayAndWait("继续群发");
  EXPECT_EQ(GroupReplies().back(), "\r\n无法继续群发：" + why + "，没有发送任何消息");
  EXPECT_EQ(Delivered().size(), 299u);
  for (const auto& [target, times] : Delivered()) EXPECT_EQ(times, 1) << target;
}

// The same command pasted twice while the first still runs: the second is
// refused, every group gets the message once.
TEST_F(ArchiveTest, TheSameBroadcastPastedTwiceRunsOnce) {
  Groups(300);
  std::atomic<int> sends{0};
  std::string secondAnswer;
  FakeHost::Instance().SetResponder([&](const Call& call) {
    if (call.arguments.at(0) == "g0") return kOk;
    Deliver(call);
    if (++sends == 15) {
      std::jthread paste([&] {
        Say(std::string("发群聊") + kFields);
        secondAnswer = GroupReplies().back();
      });
    }
    return kOk;
  });
  SayAndWait(std::string("发群聊") + kFields);
  EXPECT_EQ(secondAnswer, "\r\n有群发正在进行，请等它完成或先发送“停止群发”");
  EXPECT_EQ(Delivered().size(), 300u);
  for (const auto& [target, times] : Delivered()) EXPECT_EQ(times, 1) << target;
  EXPECT_EQ(ReportFiles().size(), 1u);
}

// A group and a friend broadcast stopped together: "继续群发" finishes the
// newer, then the older, each target once, then says nothing is left.
TEST_F(ArchiveTest, TwoStoppedTogetherAreBothFinished) {
  Groups(3);
  Friends(3);
  context_.SetLimits({300, 64});
  context_.system.BlockWaitsFrom(900);
  FakeHost::Instance().SetResponder([this](const Call& call) {
    const std::string& target = call.arguments.at(0);
    if (target == "g0") return kOk;
    if (target == "g3" || target == "u3") return kRateLimited;
    Deliver(call);
    return kOk;
  });
  std::jthread groups([&] { Say(std::string("发群聊") + kFields); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(1, 10000));
  std::jthread friends([&] { Say(std::string("发好友") + kFields); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(2, 10000));
  // The friend broadcast waits for its first turn behind the group's refusals.
  EXPECT_EQ(StopBroadcasts(context_), "已停止群发：已发送2个，未发送4个\r\n发送“继续群发”可发送剩余的目标");
  groups.join();
  friends.join();
  context_.system.BlockWaitsFrom(0);

  SendAll();
  const std::size_t mark = Mark();
  for (int i = 0; i < 3; ++i) SayAndWait("继续群发");
  const Texts replies = RepliesSince(mark);
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[0], "\r\n继续群发：上次发好友共3个好友，已发送0个，现在发送剩余的3个（此后还有1次群发未完成）");
  EXPECT_EQ(replies[2], "\r\n继续群发：上次发群聊共3个群，已发送2个，现在发送剩余的1个");
  EXPECT_EQ(replies[4], "\r\n上次的群发已全部发送，无需继续");
  EXPECT_EQ(Delivered().size(), 6u);
  for (const auto& [target, times] : Delivered()) EXPECT_EQ(times, 1) << target;
}

TEST(SendReplyRefusalTest, ANonZeroCodeIsARefusalUnlessItIsTheRateLimit) {
  const std::pair<const char*, bool> cases[] = {
      {"{\"code\":11255,\"message\":\"机器人已被移出该群\"}", true},
      {"{\"code\":-1}", true},
      {"{\"code\":0.5,\"message\":\"x\"}", true},
      {"{\"code\":0,\"message\":\"ok\"}", false},
      {"{\"code\":0.0,\"id\":\"m1\"}", false},
      {"{\"code\":-0}", false},
      {"{\"code\":0e5}", false},
      {"{\"code\":\"11255\"}", false},                                   // not a number
      {"{\"data\":{\"code\":11255}}", false},                            // not its own member
      {"{\"code\":22009,\"message\":\"接口调用超过频率限制\"}", false},  // the rate limit: sent again
      {"[{\"code\":11255}]", false},
      {"not json", false},
      {"", false},
  };
  for (const auto& [reply, refused] : cases) EXPECT_EQ(ReadSendReply(reply).refused, refused) << reply;
}

// Refusals are 失败 in the report, told by the closing message and the end
// line, and "继续群发" sends to them and to no one else.
TEST_F(ArchiveTest, RefusalsAreFailuresThatAResumeSendsAgain) {
  Groups(6);
  FakeHost::Instance().SetResponder([this](const Call& call) {
    const std::string& target = call.arguments.at(0);
    if (target == "g2" || target == "g5") return kRemoved;
    if (target != "g0") Deliver(call);
    return kOk;
  });
  SayAndWait(std::string("发群聊") + kFields);
  std::map<std::string, std::string> results;
  for (const std::string& row : ReportRows()) results[row.substr(0, row.find(','))] = ResultOf(row);
  for (const auto& [target, result] : results) {
    EXPECT_EQ(result, Utf8(target == "g2" || target == "g5" ? "失败" : "已发送")) << target;
  }
  EXPECT_EQ(GroupReplies().back(), "\r\n发送完成，总共6个群\r\n其中2个平台拒收，详见送达记录");
  EXPECT_TRUE(LogHas("发群聊结束：已发送4个，放弃0个，已停止0个，失败2个"));

  delivered_.clear();
  SendAll();
  SayAndWait("继续群发");
  EXPECT_EQ(Delivered(), (std::map<std::string, int>{{"g2", 1}, {"g5", 1}}));
}

// Disable while a command is still on its way in (reading the cached
// groups, or the archive): it does not start, and nothing is sent after
// Disable returns; Enable opens the door again.
TEST_F(ArchiveTest, DisableClosesTheDoorOnCommandsOnTheirWayIn) {
  SendOnlyTheFirsts();
  Groups(Texts{"g1", "g2"});
  SayAndWait(std::string("发群聊") + kFields);  // leaves g2 to resume and g1 to recall
  SendAll();
  std::atomic<bool> inside{false};
  const auto holdUntilClosed = [&] {
    inside = true;
    for (int i = 0; i < 5000 && context_.Broadcasts().IsOpen(); ++i) PauseMilliseconds(1);
  };
  for (const char* command : {"发群聊", "继续群发", "撤回群发"}) {
    SCOPED_TRACE(command);
    inside = false;
    std::atomic<bool> armed{true};
    if (std::string(command) == "发群聊") {
      FakeHost::Instance().BeforeCachedGroups([&] {
        if (armed.exchange(false)) holdUntilClosed();
      });
    } else {
      context_.system.BeforeReads([&](const std::string& path) {
        if (path.find(".job.json") != std::string::npos && armed.exchange(false)) holdUntilClosed();
      });
    }
    const std::string text = std::string(command) == "发群聊" ? std::string("发群聊") + kFields : command;
    std::jthread host([&] { Say(text); });
    for (int i = 0; i < 5000 && !inside; ++i) PauseMilliseconds(1);
    ASSERT_TRUE(inside);
    const std::size_t sends = TargetSends(abi::kSendGroupMessage).size();
    EXPECT_TRUE(EndAllBroadcasts(context_, StopReason::kPluginDisabled));
    host.join();
    EXPECT_EQ(TargetSends(abi::kSendGroupMessage).size(), sends);
    EXPECT_TRUE(RecalledTargets().empty());
    EXPECT_EQ(GroupReplies().back(), "\r\n插件已停用，没有开始群发");
    FakeHost::Instance().BeforeCachedGroups(nullptr);
    context_.system.BeforeReads(nullptr);
    context_.Broadcasts().Open();
  }
  SayAndWait("继续群发");
  EXPECT_EQ(Delivered(), (std::map<std::string, int>{{"g1", 1}, {"g2", 1}}));
}

// "停止群发" handled inside a send (a host that handles messages there) does
// not wait for the run it is in: it answers at once with the counts so far,
// and from the broadcast's own chat that answer is the only one.
TEST_F(ArchiveTest, AStopInsideASendAnswersAtOnce) {
  Groups(10);
  std::int64_t took = 0;
  FakeHost::Instance().SetResponder([&](const Call& call) {
    if (call.arguments.at(0) == "g3") {
      const std::int64_t start = MonotonicMicroseconds();
      Say("停止群发");
      took = MonotonicMicroseconds() - start;
    }
    return kOk;
  });
  const std::size_t mark = Mark();
  SayAndWait(std::string("发群聊") + kFields);
  EXPECT_LT(took, 5000 * kMs);  // no wait of its own end: that would take kStopWaitMs
  EXPECT_EQ(RepliesSince(mark), Texts({"\r\n开始群发，总共10个群",
                                       "\r\n已停止群发：已发送2个，未发送8个\r\n发送“继续群发”可发送剩余的目标"}));
}

// A broadcast with no targets says why and leaves no record.
TEST_F(ArchiveTest, ABroadcastWithoutTargetsSaysWhyAndRecordsNothing) {
  Groups(0);
  SayAndWait(std::string("发群聊") + kFields);
  EXPECT_EQ(GroupReplies(), Texts({"\r\n开始群发，总共0个群\r\n没有缓存的群", "\r\n发送完成，总共0个群"}));
  const std::string file = folder_ + "host\\插件数据\\Ombrisk\\修仙ID.ini";
  context_.SetRunDirectory(folder_ + "host");
  SayAndWait(std::string("发好友") + kFields);
  EXPECT_EQ(GroupReplies().at(2), "\r\n开始群发好友，总共0个好友\r\n找不到好友名单：" + file);
  Friends(0);
  SayAndWait(std::string("发好友") + kFields);
  EXPECT_EQ(GroupReplies().at(4), "\r\n开始群发好友，总共0个好友\r\n好友名单里没有用户：" + file);
  EXPECT_EQ(GroupReplies().back(), "\r\n发送完成，总共0个好友");
  EXPECT_FALSE(fs::exists(folder_ + "群发记录"));
  SayAndWait("继续群发");
  EXPECT_EQ(GroupReplies().back(), "\r\n没有可以继续的群发");
}

// A folder written by version 1.2 (jobs and reports, no index) is numbered
// once in the order of its names: the newer by name is the last.
TEST_F(ArchiveTest, AFolderOfTheEarlierVersionIsNumberedByItsNames) {
  fs::create_directories(folder_ + "群发记录");
  const auto write = [&](const std::string& base, const Texts& targets, const std::vector<Texts>& rows) {
    JobFile job;
    job.startedAt = "2027-01-01 10:00:00.000";
    job.report = base + ".csv";
    job.text = kFields;
    job.fields = *ParseBroadcastFields(std::string("发群聊") + kFields, "发群聊");
    job.targets = targets;
    std::ofstream(folder_ + "群发记录/" + base + ".job.json", std::ios::binary) << JobText(job);
    std::ofstream report(folder_ + "群发记录/" + base + ".csv", std::ios::binary);
    report << "\xEF\xBB\xBF" << CsvLine(DeliveryHeader());
    for (Texts row : rows) {
      for (std::string& field : row) field = Utf8(field);
      report << CsvLine(row);
    }
  };
  // Sent half a minute before the clock's start: inside the recall window.
  const Texts sent = {"1", "0", "已发送", "ok", "2027-01-02 20:04:30.000", "2027-01-02 20:04:30.010"};
  const auto row = [&](const std::string& target, const std::string& id) {
    Texts r = {target};
    r.insert(r.end(), sent.begin(), sent.end());
    r.push_back(id);
    return r;
  };
  write("20270101-100000-发群聊", {"old1", "old2"}, {row("old1", "m-old1")});
  write("20270101-110000-发群聊", {"new1", "new2"}, {row("new1", "m-new1")});
  SendAll();
  SayAndWait("继续群发");
  EXPECT_EQ(Delivered(), (std::map<std::string, int>{{"new2", 1}}));
  SayAndWait("撤回群发");
  EXPECT_EQ(RecalledTargets(), Texts({"new1", "new2"}));
  EXPECT_TRUE(fs::exists(folder_ + "群发记录/群发编号.json"));
}

}  // namespace
}  // namespace tovrel
