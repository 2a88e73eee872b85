// Finishing and taking back broadcasts natively, on the fake host and clock:
// the job file, "继续群发" after a stop, a refusal and a cut-off, refusals of
// damaged jobs and reports, and "撤回群发" with its window, its order, its
// report, its stop.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_fixture.h"
#include "commands/broadcast/control.h"
#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/job_file.h"
#include "commands/broadcast/last_broadcast.h"
#include "commands/command_words.h"
#include "commands/dispatch.h"
#include "platform/clock.h"

namespace tovrel {
namespace {

using namespace broadcasttest;

std::string WithIdOf(const Call& call) {
  return "{\"code\":0,\"message\":\"ok\",\"id\":\"id-" + call.arguments.at(0) + "\",\"timestamp\":1735800000}";
}

JobFile SampleJob(const Texts& targets) {
  JobFile job;
  job.kind = BroadcastKind::kGroups;
  job.mode = SendMode::kPlainText;
  job.templateId = "tpl";
  job.startedAt = "2027-01-02 20:05:00.000";
  job.report = "20270102-200500-发群聊.csv";
  job.text = "标题::一::二::A,B::https://a,https://b::看过::1::2";
  job.fields = *ParseBroadcastFields(std::string("发群聊") + job.text, "发群聊");
  job.targets = targets;
  return job;
}

TEST(JobFileTest, ReadsBackWhatItWritesAndRefusesEverythingElse) {
  JobFile job = SampleJob({"g1", "群聊:1", "a\"b\\c", "x,y"});
  job.mode = SendMode::kMarkdown;
  job.fields.title = "行一\r\n行二\t\"引号\"";
  const std::string text = JobText(job);
  const ParsedJob parsed = ParseJobText(text);
  ASSERT_TRUE(parsed.job) << parsed.why;
  EXPECT_EQ(parsed.job->kind, job.kind);
  EXPECT_EQ(parsed.job->mode, job.mode);
  EXPECT_EQ(parsed.job->templateId, job.templateId);
  EXPECT_EQ(parsed.job->startedAt, job.startedAt);
  EXPECT_EQ(parsed.job->report, job.report);
  EXPECT_EQ(parsed.job->text, job.text);
  EXPECT_EQ(parsed.job->fields.title, job.fields.title);
  EXPECT_EQ(parsed.job->fields.style, job.fields.style);
  EXPECT_EQ(parsed.job->targets, job.targets);
  EXPECT_NE(text.find("\r\n    \"g1\",\r\n"), std::string::npos) << "one target to a line";

  const auto with = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    const std::size_t at = changed.find(Utf8(from));
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? changed : changed.replace(at, Utf8(from).size(), Utf8(to));
  };
  const std::pair<std::string, std::string> refused[] = {
      {text.substr(0, text.size() / 2), "任务文件不是完整的JSON（可能被截断或改坏了）"},
      {"not json", "任务文件不是完整的JSON（可能被截断或改坏了）"},
      {"{'kind':1}", "任务文件不是完整的JSON（可能被截断或改坏了）"},
      {"[1,2]", "任务文件不是JSON对象"},
      {std::string("{\"version\":1}\xFF"), "任务文件不是UTF-8文本"},
      {with("\"version\": 1", "\"version\": 2"), "任务文件的版本无法识别"},
      {with("\"发群聊\"", "\"发公告\""), "任务文件的群发种类无法识别"},
      {with("\"Markdown\"", "\"markdown\""), "任务文件的发送模式无法识别"},
      {with("\"templateId\": \"tpl\"", "\"templateId\": \"\""), "任务文件是Markdown模式却没有模版ID"},
      {with("\"templateId\"", "\"template\""), "任务文件缺少内容或内容的类型不对"},
      {with("\"style\": \"2\"", "\"style\": 2"), "任务文件缺少内容或内容的类型不对"},
      {with("\"g1\",\r\n    \"群聊:1\",\r\n    \"a\\\"b\\\\c\",\r\n    \"x,y\"", ""), "任务文件没有目标"},
      {with("\"群聊:1\"", "\"g1\""), "任务文件的目标列表有误（有空的、重复的或不是文本的目标）"},
      {with("\"群聊:1\"", "\"\""), "任务文件的目标列表有误（有空的、重复的或不是文本的目标）"},
      {with("\"群聊:1\"", "123"), "任务文件的目标列表有误（有空的、重复的或不是文本的目标）"},
  };
  for (const auto& [bad, why] : refused) {
    const ParsedJob none = ParseJobText(bad);
    EXPECT_FALSE(none.job) << bad;
    EXPECT_EQ(none.why, why) << bad;
  }
}

class ResumeTest : public BroadcastFixture {
 protected:
  int Say(const std::string& text) {
    const GroupMessage message = MasterMessage(text);
    return HandleGroupMessage(context_, message);
  }

  // What the command's group heard since `mark` replies.
  Texts RepliesSince(std::size_t mark) {
    const Texts all = GroupReplies();
    return Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }

  // A job and its first report written as a broadcast would have left them.
  void WriteJob(const JobFile& job, const std::vector<std::vector<std::string>>& rows, const std::string& tail = {}) {
    fs::create_directories(folder_ + "群发记录");
    const std::string base = job.report.substr(0, job.report.size() - 4);
    std::ofstream(folder_ + "群发记录/" + base + ".job.json", std::ios::binary) << JobText(job);
    std::ofstream report(folder_ + "群发记录/" + job.report, std::ios::binary);
    report << "\xEF\xBB\xBF" << CsvLine(DeliveryHeader());
    for (std::vector<std::string> row : rows) {
      for (std::string& field : row) field = Utf8(field);
      report << CsvLine(row);
    }
    report << tail;
  }

  // Delivered sends by target: the replies the responder answered as sent.
  std::map<std::string, int> delivered_;
  std::mutex deliveredMutex_;
  void Deliver(const Call& call) {
    std::lock_guard<std::mutex> lock(deliveredMutex_);
    ++delivered_[call.arguments.at(0)];
  }

  // A broadcast to five groups, then its recall, held inside its second
  // recall call until release_ is set.
  std::atomic<bool> release_{false};
  std::atomic<int> recalls_{0};
  void RecallHeldInItsSecondCall() {
    Groups(5);
    FakeHost::Instance().SetResponder([](const Call& call) { return WithIdOf(call); });
    Say(std::string("发群聊") + kFields);
    FakeHost::Instance().SetRecallResponder([this](const Call&) {
      if (++recalls_ == 2) {
        for (int i = 0; i < 10000 && !release_; ++i) PauseMilliseconds(1);
      }
      return std::string("1");
    });
    Say("撤回群发");
    for (int i = 0; i < 10000 && recalls_ < 2; ++i) PauseMilliseconds(1);
  }
};

// A broadcast stopped halfway, then "继续群发": every target gets the
// message exactly once across the two, and the two reports' 已发送 rows add
// up with no target in both.
TEST_F(ResumeTest, AStoppedBroadcastIsFinishedOnceInEitherMode) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    delivered_.clear();
    Groups(60);
    context_.SetLimits({300, 4});
    context_.system.BlockWaitsFrom(900);
    std::atomic<bool> firstRun{true};
    FakeHost::Instance().SetResponder([&](const Call& call) {
      if (call.arguments.at(0) == "g0") return kOk;
      if (firstRun && call.arguments.at(0) == "g21") return kRateLimited;  // holds the broadcast there
      Deliver(call);
      return WithIdOf(call);
    });
    context_.mode = mode;
    std::jthread broadcast([&] { Say(std::string("发群聊") + kFields); });
    ASSERT_TRUE(context_.system.WaitForBlockedWaiters(1, 10000));
    const std::string stopped = StopBroadcasts(context_);
    broadcast.join();
    EXPECT_NE(stopped.find("\r\n发送“继续群发”可发送剩余的目标"), std::string::npos) << stopped;
    firstRun = false;
    // The resume's waits run on the clock: the pace is still widened by g21's refusals.
    context_.system.BlockWaitsFrom(0);
    std::size_t sentFirst = 0;
    for (const std::string& row : ReportRows()) sentFirst += ResultOf(row) == Utf8("已发送");
    ASSERT_GT(sentFirst, 0u);
    ASSERT_LT(sentFirst, 60u);
    // Today's settings differ: the resume sends as the job says.
    context_.mode = mode == SendMode::kPlainText ? SendMode::kMarkdown : SendMode::kPlainText;
    context_.SetTemplateId("");

    const std::size_t mark = GroupReplies().size();
    EXPECT_EQ(Say("继续群发"), 0);
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
    const Texts replies = RepliesSince(mark);
    ASSERT_EQ(replies.size(), 2u);
    const std::string rest = std::to_string(60 - sentFirst);
    EXPECT_EQ(replies[0], "\r\n继续群发：上次发群聊共60个群，已发送" + std::to_string(sentFirst) +
                              "个，现在发送剩余的" + rest + "个");
    EXPECT_EQ(replies[1], "\r\n发送完成，总共" + rest + "个群");

    // Every target once, in the mode of the start.
    EXPECT_EQ(delivered_.size(), 60u);
    for (const auto& [target, times] : delivered_) EXPECT_EQ(times, 1) << target;
    EXPECT_TRUE(
        TargetSends(FunctionOf(mode == SendMode::kPlainText ? SendMode::kMarkdown : SendMode::kPlainText)).empty());
    const Texts files = ReportFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], files[0].substr(0, files[0].size() - 4) + "-继续1.csv");
    std::set<std::string> sent;
    for (const std::string& file : files) {
      for (const std::string& row : RowsOf(file)) {
        if (ResultOf(row) != Utf8("已发送")) continue;
        EXPECT_TRUE(sent.insert(row.substr(0, row.find(','))).second) << row;
        EXPECT_EQ(row.substr(row.rfind(',') + 1), "id-" + row.substr(0, row.find(',')));  // the reply's id
      }
    }
    EXPECT_EQ(sent.size(), 60u);
    // The last broadcast (the window's line) is told with its resume: everything sent.
    const std::string last = DescribeLastBroadcast(context_).line;
    EXPECT_NE(last.find("，已发送60/60，放弃0"), std::string::npos) << last;
    EXPECT_EQ(Say("继续群发"), 0);
    EXPECT_EQ(GroupReplies().back(), "\r\n上次的群发已全部发送，无需继续");
    context_.SetTemplateId("tpl");
    TearDown();
  }
}

// A broadcast the platform refused to the end, then a platform that answers:
// "继续群发" delivers every target that was not sent, and none twice.
TEST_F(ResumeTest, ARefusedBroadcastIsFinishedWhenThePlatformAnswersAgain) {
  Groups(10);
  context_.SetLimits({1, 64});
  std::atomic<bool> refusing{true};
  FakeHost::Instance().SetResponder([&](const Call& call) {
    if (call.arguments.at(0) == "g0") return kOk;
    if (refusing) return kRateLimited;
    Deliver(call);
    return kOk;
  });
  Say(std::string("发群聊") + kFields);
  EXPECT_EQ(GroupReplies().back(), "\r\n群发已中止：平台持续限流，已发送0/10个群\r\n发送“继续群发”可发送剩余的目标");
  EXPECT_EQ(DescribeLastBroadcast(context_).line.substr(std::string("上次群发：发群聊 01-02 20:05").size()),
            "，已发送0/10，放弃3");
  refusing = false;
  Say("继续群发");
  EXPECT_EQ(GroupReplies().at(2), "\r\n继续群发：上次发群聊共10个群，已发送0个，现在发送剩余的10个");
  EXPECT_EQ(GroupReplies().back(), "\r\n发送完成，总共10个群");
  EXPECT_EQ(delivered_.size(), 10u);
  for (const auto& [target, times] : delivered_) EXPECT_EQ(times, 1) << target;
  // The window and 群发帮助 tell the broadcast with its resume, and the
  // resume's report as the last one.
  const LastBroadcast resumed = DescribeLastBroadcast(context_);
  const std::string resumeReport = "-继续1.csv";
  EXPECT_EQ(resumed.reportPath.substr(resumed.reportPath.size() - resumeReport.size()), resumeReport);
  EXPECT_EQ(resumed.line.substr(std::string("上次群发：发群聊 01-02 20:05").size()), "，已发送10/10，放弃0");
}

// Targets and message IDs that a spreadsheet would take for formulas are
// guarded in the reports; "继续群发" and "撤回群发" read them back as they
// were sent, so nothing is sent twice and every ID goes back unchanged.
TEST_F(ResumeTest, FormulaLikeTargetsAndIdsAreReadBackAsTheyWereSent) {
  const Texts targets = {"-1", "=2", "+3", "@4", "'5", "g6"};
  Groups(targets);
  context_.SetLimits({1, 64});
  std::atomic<bool> refusing{true};
  FakeHost::Instance().SetResponder([&](const Call& call) -> std::string {
    const std::string& target = call.arguments.at(0);
    if (target == "g0") return kOk;
    if (refusing && (target == "=2" || target == "'5")) return kRateLimited;
    Deliver(call);
    return "{\"code\":0,\"message\":\"ok\",\"id\":\"-" + target + "\",\"timestamp\":1735800000}";
  });
  Say(std::string("发群聊") + kFields);
  refusing = false;
  Say("继续群发");
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  EXPECT_EQ(GroupReplies().at(2), "\r\n继续群发：上次发群聊共6个群，已发送4个，现在发送剩余的2个");
  for (const std::string& target : targets) EXPECT_EQ(delivered_[target], 1) << target;

  Say("撤回群发");
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  std::map<std::string, std::string> recalled;
  for (const Call& call : FakeHost::Instance().CallsTo(abi::kRecallGroupMessage)) {
    recalled[call.arguments.at(0)] = call.arguments.at(1);
  }
  ASSERT_EQ(recalled.size(), targets.size());
  for (const std::string& target : targets) EXPECT_EQ(recalled[target], "-" + target);
}

// What a crash leaves: rows for the targets that finished (the last one cut
// off mid-line), none for the rest. "继续群发" sends to every target without
// an 已发送 row, those given up included.
TEST_F(ResumeTest, ACutOffBroadcastSendsEveryTargetWithoutASentRow) {
  WriteJob(SampleJob({"g1", "g2", "g3", "g4", "g5", "g6"}),
           {{"g1", "1", "0", "已发送", "ok", "2027-01-02 20:05:00.020", "2027-01-02 20:05:00.021", ""},
            {"g2", "1", "0", "已发送", "ok", "2027-01-02 20:05:00.040", "2027-01-02 20:05:00.041", ""},
            {"g3", "9", "9", "放弃", "接口调用超过频率限制", "2027-01-02 20:05:00.060", "2027-01-02 20:10:00.061", ""}},
           Utf8("g4,1,0,已发"));
  FakeHost::Instance().SetResponder([&](const Call& call) {
    if (call.arguments.at(0) != "g0") Deliver(call);
    return kOk;
  });
  context_.mode = SendMode::kMarkdown;  // the job says plain text
  Say("继续群发");
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  EXPECT_EQ(GroupReplies().front(), "\r\n继续群发：上次发群聊共6个群，已发送2个，现在发送剩余的4个");
  EXPECT_EQ(delivered_, (std::map<std::string, int>{{"g3", 1}, {"g4", 1}, {"g5", 1}, {"g6", 1}}));
  for (const Call& send : TargetSends(abi::kSendGroupMessage)) {
    EXPECT_EQ(send.arguments.at(1), SampleJob({}).text);  // the job's text, not today's
  }
  EXPECT_TRUE(LogHas("发群聊开始：共4个群，发送模式纯文本，模版ID：tpl；继续20270102-200500-发群聊"));
}

// A job or report that does not hold together is refused with its path, and
// nothing is sent or recalled.
TEST_F(ResumeTest, DamagedJobsAndReportsAreRefusedWithTheirPath) {
  const JobFile job = SampleJob({"g1", "g2"});
  const std::string jobPath = folder_ + "群发记录\\20270102-200500-发群聊.job.json";
  const std::string reportPath = folder_ + "群发记录\\20270102-200500-发群聊.csv";
  const std::vector<std::string> sentRow = {
      "g1", "1", "0", "已发送", "ok", "2027-01-02 20:05:00.020", "2027-01-02 20:05:00.021", "id-1"};
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string why;
    std::string path;
  };
  const auto writeJobText = [&](const std::string& text) {
    std::ofstream(folder_ + "群发记录/20270102-200500-发群聊.job.json", std::ios::binary) << text;
  };
  const Case cases[] = {
      {"a truncated job", [&] { writeJobText(JobText(job).substr(0, 100)); },
       "任务文件不是完整的JSON（可能被截断或改坏了）", jobPath},
      {"no JSON", [&] { writeJobText("broadcast"); }, "任务文件不是完整的JSON（可能被截断或改坏了）", jobPath},
      {"an empty target list", [&] { writeJobText(JobText(SampleJob({}))); }, "任务文件没有目标", jobPath},
      {"an unknown kind",
       [&] {
         std::string text = JobText(job);
         text.replace(text.find(Utf8("发群聊")), Utf8("发群聊").size(), Utf8("发频道"));
         writeJobText(text);
       },
       "任务文件的群发种类无法识别", jobPath},
      {"a report row of another target",
       [&] {
         std::vector<std::string> foreign = sentRow;
         foreign[0] = "g9";
         WriteJob(job, {sentRow, foreign});
       },
       "送达记录里有不属于这次群发的目标", reportPath},
      {"a report of another header",
       [&] {
         std::ofstream(folder_ + "群发记录/20270102-200500-发群聊.csv", std::ios::binary)
             << "\xEF\xBB\xBF" << Utf8("目标,结果\r\n");
       },
       "送达记录的表头不对", reportPath},
      {"a missing report", [&] { fs::remove(folder_ + "群发记录/20270102-200500-发群聊.csv"); }, "送达记录无法读取",
       reportPath},
      {"a sent row without its time",
       [&] {
         std::vector<std::string> timeless = sentRow;
         timeless[6] = "yesterday";
         WriteJob(job, {timeless});
       },
       "送达记录里已发送的一行没有正确的时间", reportPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteJob(job, {sentRow});
    c.damage();
    FakeHost::Instance().Reset();
    for (const char* command : {"继续群发", "撤回群发"}) {
      Say(command);
      ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
      const std::string verb = std::string(command) == "继续群发" ? "无法继续群发：" : "无法撤回群发：";
      const std::string nothing = std::string(command) == "继续群发" ? "没有发送任何消息" : "没有撤回任何消息";
      EXPECT_EQ(GroupReplies().back(), "\r\n" + verb + c.why + "（" + c.path + "），" + nothing);
    }
    EXPECT_TRUE(TargetSends(abi::kSendGroupMessage).empty());
    EXPECT_TRUE(FakeHost::Instance().CallsTo(abi::kRecallGroupMessage).empty());
  }
}

TEST_F(ResumeTest, WithNothingToResumeOrABroadcastUnderWayItSaysSo) {
  EXPECT_EQ(Say("继续群发"), 0);
  EXPECT_EQ(GroupReplies().back(), "\r\n没有可以继续的群发");
  Say("撤回群发");
  EXPECT_EQ(GroupReplies().back(), "\r\n没有可以撤回的群发消息");
  FriendMessage privately;
  privately.senderId = "master";
  privately.messageId = "p1";
  privately.text = "继续群发";
  HandleFriendMessage(context_, privately);
  EXPECT_EQ(FakeHost::Instance().CallsTo(abi::kSendPrivateMessage).back().arguments,
            Texts({"master", "没有可以继续的群发", "", "p1"}));

  Groups(3);
  context_.system.BlockWaitsFrom(900);
  FakeHost::Instance().SetResponder([](const Call& call) { return call.arguments.at(0) == "g3" ? kRateLimited : kOk; });
  std::jthread broadcast([&] { Say(std::string("发群聊") + kFields); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(1, 10000));
  Say("继续群发");
  EXPECT_EQ(GroupReplies().back(), "\r\n有群发正在进行，请等它完成或先发送“停止群发”");
  StopBroadcasts(context_);
}

// "撤回群发" after a broadcast longer than the window (2 s here): every
// message younger than the window is recalled, once, with its target and ID,
// oldest first and 20 ms apart on the clock, however long the host takes
// over each recall; the older ones are 已超时 and cost no call.
TEST_F(ResumeTest, RecallTakesBackWhatTheWindowStillAllowsOldestFirst) {
  for (const std::int64_t recallTakes : {std::int64_t{0}, 15 * kMs}) {
    SCOPED_TRACE(recallTakes);
    SetUp();
    Groups(300);
    BroadcastLimits limits;
    limits.recallWindowSeconds = 2;
    context_.SetLimits(limits);
    FakeHost::Instance().SetResponder([](const Call& call) { return WithIdOf(call); });
    FakeHost::Instance().SetRecallResponder([&](const Call&) {
      context_.system.PauseUntil(context_.system.NowMicroseconds() + recallTakes);
      return std::string("1");
    });
    Say(std::string("发群聊") + kFields);  // 20 ms a target: 6 s
    Say("撤回群发");
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));

    const std::vector<Call> recalls = FakeHost::Instance().CallsTo(abi::kRecallGroupMessage);
    ASSERT_EQ(recalls.size(), 100u);  // the targets sent in the last 2 s: g201 to g300
    for (std::size_t i = 0; i < recalls.size(); ++i) {
      const std::string target = "g" + std::to_string(201 + i);
      EXPECT_EQ(recalls[i].arguments, Texts({target, "id-" + target}));
      if (i > 0) {
        EXPECT_EQ(recalls[i].microseconds - recalls[i - 1].microseconds, 20 * kMs);
      }
    }
    EXPECT_TRUE(FakeHost::Instance().CallsTo(abi::kRecallPrivateMessage).empty());
    const Texts replies = GroupReplies();
    EXPECT_EQ(replies[replies.size() - 2], "\r\n开始撤回：上次发群聊已发送的300条消息，其中300条有消息ID");
    EXPECT_EQ(replies.back(), "\r\n撤回完成：已撤回100条，撤回失败0条，超过撤回时限200条，没有消息ID的0条");
    const Texts files = ReportFiles();
    ASSERT_EQ(files.size(), 2u);
    const std::string recallReport = files[0].substr(0, files[0].size() - 4) + "-撤回.csv";
    ASSERT_EQ(files[1], recallReport);
    const Texts header = FileLines(folder_ + "群发记录/" + recallReport);
    EXPECT_EQ(header.at(0), "\xEF\xBB\xBF" + Utf8("目标,消息ID,结果,发送时间,撤回时间"));
    std::map<std::string, std::size_t> results;
    for (const std::string& row : RowsOf(recallReport)) {
      const std::size_t a = row.find(',');
      const std::size_t b = row.find(',', a + 1);
      ++results[row.substr(b + 1, row.find(',', b + 1) - b - 1)];
    }
    EXPECT_EQ(results, (std::map<std::string, std::size_t>{{Utf8("已撤回"), 100}, {Utf8("已超时"), 200}}));
    TearDown();
  }
}

// Messages without an ID cannot be recalled, a host that answers 0 failed;
// a friend broadcast's messages go back one-to-one.
TEST_F(ResumeTest, RecallCountsWhatItCouldNotTakeBack) {
  JobFile job = SampleJob({"u1", "u2", "u3", "u4"});
  job.kind = BroadcastKind::kFriends;
  job.report = "20270102-200500-发好友.csv";
  const LocalDateTime now = context_.system.LocalNow();
  const std::string at = FormatReportTime(now);
  WriteJob(job, {{"u1", "1", "0", "已发送", "ok", at, at, "m1"},
                 {"u2", "1", "0", "已发送", "ok", at, at, ""},
                 {"u3", "1", "0", "已发送", "ok", at, at, "m3"},
                 {"u4", "1", "0", "失败", "", "", "", ""}});
  FakeHost::Instance().SetRecallResponder([](const Call& call) { return call.arguments.at(1) == "m3" ? "0" : "1"; });
  Say("撤回群发");
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  const std::vector<Call> recalls = FakeHost::Instance().CallsTo(abi::kRecallPrivateMessage);
  ASSERT_EQ(recalls.size(), 2u);
  EXPECT_EQ(recalls[0].arguments, Texts({"u1", "m1"}));
  EXPECT_EQ(recalls[1].arguments, Texts({"u3", "m3"}));
  EXPECT_EQ(GroupReplies().back(), "\r\n撤回完成：已撤回1条，撤回失败1条，超过撤回时限0条，没有消息ID的1条");
}

// A message sent before this load is aged on the wall clock: at exactly
// the window's age it is 已超时, a millisecond younger it is recalled.
TEST_F(ResumeTest, AMessageOfAnEarlierLoadExpiresAtExactlyTheWindowsAge) {
  JobFile job = SampleJob({"g1", "g2"});
  ASSERT_EQ(FormatReportTime(context_.system.LocalNow()), "2027-01-02 20:05:00.000");
  const std::string exact = "2027-01-02 20:03:00.000";    // the default window, 120 s, ago
  const std::string younger = "2027-01-02 20:03:00.001";  // a millisecond less
  WriteJob(job, {{"g1", "1", "0", "已发送", "ok", exact, exact, "m1"},
                 {"g2", "1", "0", "已发送", "ok", younger, younger, "m2"}});
  Say("撤回群发");
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  const std::vector<Call> recalls = FakeHost::Instance().CallsTo(abi::kRecallGroupMessage);
  ASSERT_EQ(recalls.size(), 1u);
  EXPECT_EQ(recalls[0].arguments, Texts({"g2", "m2"}));
  EXPECT_EQ(GroupReplies().back(), "\r\n撤回完成：已撤回1条，撤回失败0条，超过撤回时限1条，没有消息ID的0条");
}

// "撤回群发" during a broadcast stops it first, then takes back what it sent.
TEST_F(ResumeTest, RecallDuringABroadcastStopsItFirst) {
  Groups(5);
  context_.system.BlockWaitsFrom(900);
  FakeHost::Instance().SetResponder(
      [](const Call& call) { return call.arguments.at(0) == "g5" ? kRateLimited : WithIdOf(call); });
  std::jthread broadcast([&] { Say(std::string("发群聊") + kFields); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(1, 10000));
  Say("撤回群发");
  broadcast.join();
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  const Texts replies = GroupReplies();
  EXPECT_NE(std::find(replies.begin(), replies.end(), "\r\n群发已停止，已发送4/5个群"), replies.end());
  EXPECT_EQ(FakeHost::Instance().CallsTo(abi::kRecallGroupMessage).size(), 4u);
  EXPECT_EQ(replies.back(), "\r\n撤回完成：已撤回4条，撤回失败0条，超过撤回时限0条，没有消息ID的0条");
}

// A recall under way is in "群发状态" and "停止群发" stops it.
TEST_F(ResumeTest, StatusShowsARecallAndStopEndsIt) {
  RecallHeldInItsSecondCall();
  EXPECT_EQ(BroadcastStatus(context_).rfind("撤回：已撤回1/5条，用时", 0), 0u) << BroadcastStatus(context_);
  // Nothing is sent again beside a recall.
  Say("继续群发");
  EXPECT_EQ(GroupReplies().back(), "\r\n有群发正在进行，请等它完成或先发送“停止群发”");
  std::string answer;
  std::jthread stop([&] { answer = StopBroadcasts(context_); });
  PauseMilliseconds(50);
  release_ = true;
  stop.join();
  EXPECT_EQ(answer, "已停止撤回：已撤回2条，未撤回3条");
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  EXPECT_EQ(GroupReplies().back(),
            "\r\n撤回已停止：已撤回2条，撤回失败0条，超过撤回时限0条，没有消息ID的0条，未撤回3条");
  EXPECT_EQ(recalls_.load(), 2);
}

// A stop that comes while the recall waits for its next turn: nothing more
// is recalled.
TEST_F(ResumeTest, ARecallStoppedWhileItWaitsForItsTurnRecallsNothingMore) {
  Groups(5);
  FakeHost::Instance().SetResponder([](const Call& call) { return WithIdOf(call); });
  Say(std::string("发群聊") + kFields);
  std::atomic<int> recalls{0};
  FakeHost::Instance().SetRecallResponder([&](const Call&) {
    ++recalls;
    return std::string("1");
  });
  std::atomic<bool> stopping{false};
  std::jthread stopper;
  // The recall's thread is the only one that pauses now: before its third
  // recall, "停止群发" comes from another thread, and the pause ends once it
  // has stopped the recall.
  context_.system.OnPause([&](std::int64_t) {
    if (recalls != 2 || stopping.exchange(true)) return;
    stopper = std::jthread([&] { Say("停止群发"); });
    for (int i = 0; i < 10000 && !LogHas("撤回群发已由主人停止"); ++i) PauseMilliseconds(1);
  });
  Say("撤回群发");
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  context_.system.OnPause(nullptr);
  ASSERT_TRUE(stopping);
  stopper.join();
  EXPECT_EQ(recalls.load(), 2);
  EXPECT_EQ(GroupReplies().back(), "\r\n已停止撤回：已撤回2条，未撤回3条");
}

// Disable (and Uninit) stop a recall as they stop a broadcast: the recall
// held in its second call makes no third, and the wait for its thread ends.
TEST_F(ResumeTest, DisableStopsARecallAndWaitsForIt) {
  RecallHeldInItsSecondCall();
  ASSERT_EQ(recalls_.load(), 2);
  std::atomic<bool> ended{false};
  std::jthread disable([&] { ended = EndAllBroadcasts(context_, StopReason::kPluginDisabled); });
  PauseMilliseconds(50);
  release_ = true;
  disable.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(context_.Broadcasts().WaitUntilIdle(0));
  EXPECT_EQ(recalls_.load(), 2);
  EXPECT_EQ(GroupReplies().back(),
            "\r\n撤回已停止：已撤回2条，撤回失败0条，超过撤回时限0条，没有消息ID的0条，未撤回3条");
}

}  // namespace
}  // namespace tovrel
