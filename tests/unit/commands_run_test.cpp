// The broadcasts' control natively, on a fake host: the retry schedule and
// limits, the delivery report, runs that give up, stop and refuse, the worker
// limit, the status and stop commands, the template-ID refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/broadcast_control.h"
#include "commands/broadcast_limits.h"
#include "commands/broadcast_registry.h"
#include "commands/broadcast_run.h"
#include "commands/broadcasts.h"
#include "commands/command_words.h"
#include "commands/delivery_report.h"
#include "commands/retry_schedule.h"
#include "fake_host.h"
#include "hostapi/host_abi.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace tovrel {
namespace {

namespace abi = hostabi;
using fakehost::Call;
using fakehost::FakeContext;
using fakehost::FakeHost;
using Texts = std::vector<std::string>;

// Eight values joined by "::"; the command word goes directly in front, so the text begins
// "发群聊标题::一". The text "A,B" and the two links are themselves comma-separated lists inside one
// value.
constexpr const char* kFields = "标题::一::二::A,B::https://a,https://b::看过::1::2";
// The reply that counts as rate limiting. Only its message value, not the whole JSON, is expected
// in the report's reply column.
const std::string kRateLimited = "{\"code\":22009,\"message\":\"接口调用超过频率限制\"}";

// The report file is UTF-8 while replies, log lines and file names are compared as the GBK
// literals they are, so only texts expected inside a report pass through here.
std::string Utf8(const std::string& gbk) { return WideToUtf8(GbkToWide(gbk)); }

// The command comes from group "g0", the id by which GroupReplies and TargetSends tell answers
// from sends to targets. No target list may therefore contain "g0".
GroupMessage Command(const std::string& word) {
  GroupMessage message;
  message.groupId = "g0";
  message.senderId = "master";
  message.messageId = "m1";
  message.text = word + kFields;
  return message;
}

// The group replies (arguments 1) the broadcast gave in the command's group.
Texts GroupReplies() {
  Texts replies;
  for (const Call& call : FakeHost::Instance().CallsTo(abi::kSendGroupMessage)) {
    if (call.arguments.at(0) == "g0") replies.push_back(call.arguments.at(1));
  }
  return replies;
}

// Every line of a file, CR LF ends removed.
Texts FileLines(const std::string& path) {
  // Binary mode keeps CR visible, so one is stripped per line by hand. A line feed inside a quoted
  // field also splits here, so lines equal report rows only when no field holds one.
  std::ifstream in(path, std::ios::binary);
  Texts lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The process id keeps parallel test processes apart, and the wipe matters within one process too:
// a test that calls SetUp twice gets the same folder and must not find the first pass's report.
// The trailing slash is needed because callers append names directly. The name goes into a shell
// command within single quotes, so it must not contain one.
std::string TempFolder(const char* name) {
  const std::string folder = std::string("/tmp/tovrel-run-test-") + name + "-" + std::to_string(getpid()) + "/";
  std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
  return folder;
}

// --- Retry schedule, limits, report texts ---------------------------------------------

TEST(RetryScheduleTest, FirstRepeatKeepsTheOldCadenceThenWaitsDoubleToFiveSeconds) {
  // Indexed by attempt - 1, as attempts count from 1. Plain text repeats once without waiting,
  // then follows the worker's doubling one step behind; 3200 would double to 6400 and is cut to
  // 5000.
  const std::uint32_t plain[] = {0, 100, 200, 400, 800, 1600, 3200, 5000, 5000};
  const std::uint32_t worker[] = {100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000};
  for (std::uint32_t attempt = 1; attempt <= 9; ++attempt) {
    EXPECT_EQ(RetryWaitMs(SendMode::kPlainText, attempt), plain[attempt - 1]) << attempt;
    EXPECT_EQ(RetryWaitMs(SendMode::kMarkdown, attempt), worker[attempt - 1]) << attempt;
  }
  // An attempt count this large must still give the cap, which a doubling that overflows or shifts
  // too far would not.
  EXPECT_EQ(RetryWaitMs(SendMode::kMarkdown, 4000000000u), 5000u);
}

TEST(BroadcastLimitsTest, OnlyPositiveDecimalsCount) {
  // The fallback 9 appears in no valid case, so a 9 means the text was rejected. "0064" is decimal
  // 64 rather than octal 52, a leading space is refused, and 2147483647 is the largest value
  // taken: one more falls back.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"2", 2},   {"300", 300}, {"0064", 64}, {"", 9},    {"0", 9},          {"-5", 9},
      {"1.5", 9}, {" 3", 9},    {"3x", 9},    {"abc", 9}, {"2147483648", 9}, {"2147483647", 2147483647},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(PositiveSetting(text, 9), value) << text;
}

TEST(DeliveryReportTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  // Comma, quote and line feed force quoting, and inner quotes are doubled. Spaces at the ends do
  // not, and are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"g1", "g1"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {" spaced ", " spaced "},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
  // The last value is milliseconds: the file name drops it, the report time pads 8 to "008". Two
  // reports of one second therefore want the same name, and the ordinal argument separates them;
  // ordinal 1 adds no suffix.
  const LocalDateTime when{2026, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ReportFileName(when, "发群聊", 1), "20260304-050607-发群聊.csv");
  EXPECT_EQ(ReportFileName(when, "发好友", 3), "20260304-050607-发好友-3.csv");
  EXPECT_EQ(FormatReportTime(when), "2026-03-04 05:06:07.008");
}

TEST(DeliveryReportTest, NewFilesForTheSameSecondAndRowsAsTheyCome) {
  const std::string folder = TempFolder("report");
  const LocalDateTime when{2026, 12, 24, 9, 0, 1, 0};
  DeliveryReport first;
  DeliveryReport second;
  ASSERT_TRUE(first.Open(folder, when, "发群聊"));
  // The same folder, second and word again: the first file is already there, so this one must move
  // on to "-2" instead of overwriting it.
  ASSERT_TRUE(second.Open(folder, when, "发群聊"));
  EXPECT_EQ(first.path(), folder + "群发记录\\20261224-090001-发群聊.csv");
  EXPECT_EQ(second.path(), folder + "群发记录\\20261224-090001-发群聊-2.csv");
  first.Append({"g,1", 2, 1, Utf8("已发送"), "a \"b\"\nc", "2026-12-24 09:00:01.000", "2026-12-24 09:00:01.250"});
  EXPECT_TRUE(first.ok());

  // path() keeps the backslash after the report folder, but the file is opened here under a
  // forward slash.
  std::string path = first.path();
  std::replace(path.begin(), path.end(), '\\', '/');
  const Texts lines = FileLines(path);
  ASSERT_EQ(lines.size(), 3u);  // the header, and one row whose reply holds a line feed in its quoted field
  // The byte order mark stands once, before the header, and marks the file as UTF-8.
  EXPECT_EQ(lines[0], "\xEF\xBB\xBF" + Utf8("目标,尝试次数,限流次数,结果,平台回复,开始时间,结束时间"));
  EXPECT_EQ(lines[1], "\"g,1\",2,1," + Utf8("已发送") + ",\"a \"\"b\"\"");
  EXPECT_EQ(lines[2], "c\",2026-12-24 09:00:01.000,2026-12-24 09:00:01.250");

  DeliveryReport nowhere;
  // The parent folder does not exist, so opening fails. The report object stays usable: Append is
  // harmless and path() still names the file that was wanted.
  EXPECT_FALSE(nowhere.Open("/nonexistent/folder/", when, "发群聊"));
  EXPECT_FALSE(nowhere.ok());
  nowhere.Append({"g1", 1, 0, "x", "", "", ""});  // costs nothing
  EXPECT_EQ(nowhere.path(), "/nonexistent/folder/群发记录\\20261224-090001-发群聊.csv");
}

// --- Runs on the fake host ---------------------------------------------------------

class BroadcastRunTest : public ::testing::Test {
 protected:
  // Also called by hand from a test that runs twice. The test's name becomes the folder name,
  // which suits the shell quoting since test names are identifiers.
  void SetUp() override {
    FakeHost::Instance().Reset();
    folder_ = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    context_.SetDataFolder(folder_);
  }
  // Workers can outlive the RunBroadcast call that started them and still use the context and the
  // host, so up to 500 waits of 10 ms (about 5 s) come before the checks, and the host is reset
  // only after that.
  void TearDown() override {
    // Every run has left the registry, every worker has ended.
    for (int i = 0;
         i < 500 && (!context_.Broadcasts().Running().empty() || context_.Broadcasts().workers().Alive() > 0); ++i) {
      PauseMilliseconds(10);
    }
    EXPECT_TRUE(context_.Broadcasts().Running().empty());
    EXPECT_EQ(context_.Broadcasts().workers().Alive(), 0u);
    FakeHost::Instance().Reset();
  }

  void Groups(int n) {
    std::string json = "[";
    // Groups(3) builds ["g1","g2","g3"]: the comma goes before each id but the first, and n = 0
    // gives an empty array.
    for (int i = 1; i <= n; ++i) json += (i > 1 ? ",\"g" : "\"g") + std::to_string(i) + "\"";
    FakeHost::Instance().SetCachedGroups(json + "]");
  }

  // The rows of the run's report (the only report in the folder), header left out.
  Texts ReportRows() {
    // The listing is written beside the report folder, not into it, so it does not count as a
    // report.
    const std::string list = folder_ + "list.txt";
    std::system(("ls -d '" + folder_ + "'群发记录/* > '" + list + "' 2>/dev/null").c_str());
    const Texts files = FileLines(list);
    // A non-void function cannot use ASSERT, so the count is only expected and the empty case
    // returns before files[0] is read.
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    Texts lines = FileLines(files[0]);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  // The sends to targets (not the replies in the command's group).
  std::vector<Call> TargetSends(const char* function) {
    std::vector<Call> sends;
    for (const Call& call : FakeHost::Instance().CallsTo(function)) {
      if (call.arguments.at(0) != "g0") sends.push_back(call);
    }
    return sends;
  }

  FakeContext context_;
  std::string folder_;
};

TEST_F(BroadcastRunTest, PlainTextGivesUpAtTheLimitAndAThirdGiveUpStopsTheBroadcast) {
  Groups(5);
  // A retry limit of 1 second keeps the test short; the second value is the worker limit. Five
  // groups leave two untried after three give-ups.
  context_.SetLimits({1, 64});
  FakeHost::Instance().SetResponder([](const Call&) { return kRateLimited; });
  EXPECT_EQ(RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups), CommandOutcome::kDone);

  EXPECT_EQ(GroupReplies(), Texts({"\r\n开始群发，总共5个群", "\r\n群发已中止：平台持续限流，已发送0/5个群"}));
  const std::vector<Call> sends = TargetSends(abi::kSendGroupMessage);
  for (const char* target : {"g1", "g2", "g3"}) {
    // With waits of 0, 100, 200 and 400 ms the first five sends fall near 0, 0, 100, 300 and 700
    // ms, all inside the 1 s limit. A further 800 ms wait would end near 1500 ms, below the 2000
    // ms bound.
    std::vector<std::int64_t> at;
    for (const Call& s : sends) {
      if (s.arguments[0] == target) at.push_back(s.microseconds);
    }
    ASSERT_GE(at.size(), 5u) << target;
    // Repeated at once, then after 100, 200, 400 ms ...; given up after the limit plus one wait.
    EXPECT_GE(at[2] - at[1], 100000) << target;
    EXPECT_GE(at[3] - at[2], 200000) << target;
    EXPECT_GE(at[4] - at[3], 400000) << target;
    EXPECT_LT(at.back() - at.front(), 1000000 + 800000 + 200000) << target;
  }
  // This compares strings, which matches numeric order only while the ids have one digit: "g10"
  // would pass as well.
  for (const Call& s : sends) EXPECT_TRUE(s.arguments[0] <= "g3") << s.arguments[0];  // g4, g5 never tried

  const Texts rows = ReportRows();
  ASSERT_EQ(rows.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    // The commas on both sides pin whole fields. The attempt counts before them depend on timing
    // and are left open.
    EXPECT_NE(rows[i].find("," + Utf8("放弃") + "," + Utf8("接口调用超过频率限制") + ","), std::string::npos)
        << rows[i];
  }
  // A target never tried still gets a row: zero attempts, zero rate limits, and empty reply, start
  // and end fields.
  EXPECT_EQ(rows[3], "g4,0,0," + Utf8("已停止") + ",,,");
  EXPECT_EQ(rows[4], "g5,0,0," + Utf8("已停止") + ",,,");

  const Texts log = FakeHost::Instance().LogLines();
  // Exactly three lines: the single give-ups are not logged one by one.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "发群聊开始：共5个群，发送模式纯文本，模版ID：tpl");
  EXPECT_EQ(log[1], "发群聊中止：平台持续限流，连续放弃3个目标，其余目标不再发送");
  EXPECT_EQ(log[2].rfind("发群聊结束：已发送0个，放弃3个，已停止2个，失败0个，用时0分", 0), 0u) << log[2];
  EXPECT_NE(log[2].find("，记录：" + folder_ + "群发记录\\"), std::string::npos) << log[2];
}

// A stop from another thread: the counts of its answer, the report's rows and
// the sends the host received add up, and no send begins after the answer.
TEST_F(BroadcastRunTest, AStopFromAnotherThreadEndsEitherModeWithCountsThatAddUp) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(mode == SendMode::kPlainText ? "plain text" : "Markdown");
    // The fixture's own SetUp ran once for the whole test, so each mode sets up and tears down by
    // itself; otherwise the second pass would count the first one's calls and report.
    SetUp();
    context_.mode = mode;
    Groups(300);
    FakeHost::Instance().SetResponder([](const Call&) {
      PauseMilliseconds(3);
      return std::string("{\"message\":\"ok\"}");
    });
    std::thread broadcast([&] { RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups); });
    // In plain text 300 sends of at least 3 ms take 900 ms or more, so the stop after 300 ms lands
    // in the middle. The two ASSERTs on sent below confirm that in both modes.
    PauseMilliseconds(300);
    ASSERT_EQ(BroadcastStatus(context_).rfind("发群聊：已发送", 0), 0u);
    const std::string answer = StopBroadcasts(context_);
    // Read only after the answer has returned, so a send that began later would show a time at or
    // above it.
    const std::int64_t answeredAt = MonotonicMicroseconds();
    broadcast.join();

    const char* function = mode == SendMode::kPlainText ? abi::kSendGroupMessage : abi::kSendGroupMarkdown;
    const std::vector<Call> sends = TargetSends(function);
    for (const Call& s : sends) EXPECT_LT(s.microseconds, answeredAt);
    const std::size_t sent = sends.size();
    ASSERT_GT(sent, 0u);
    ASSERT_LT(sent, 300u);
    EXPECT_EQ(answer, "已停止群发：已发送" + std::to_string(sent) + "个，未发送" + std::to_string(300 - sent) + "个");
    EXPECT_EQ(GroupReplies(),
              Texts({"\r\n开始群发，总共300个群", "\r\n群发已停止，已发送" + std::to_string(sent) + "/300个群"}));
    const Texts rows = ReportRows();
    // Unsent targets have rows as well, so the report holds all 300 whatever the moment of the
    // stop.
    ASSERT_EQ(rows.size(), 300u);
    std::size_t sentRows = 0;
    for (const std::string& row : rows) {
      if (row.find("," + Utf8("已发送") + ",") != std::string::npos) ++sentRows;
    }
    EXPECT_EQ(sentRows, sent);
    EXPECT_EQ(StopBroadcasts(context_), "当前没有进行中的群发");
    TearDown();
  }
}

TEST_F(BroadcastRunTest, WorkersAliveNeverExceedTheLimit) {
  context_.mode = SendMode::kMarkdown;
  context_.SetLimits({300, 3});
  Groups(20);
  std::atomic<int> sending{0};
  std::atomic<int> most{0};
  // The responder runs on several worker threads at once, hence the atomics. It counts the sends
  // in progress and records the highest count seen.
  FakeHost::Instance().SetResponder([&](const Call&) {
    const int now = ++sending;
    int seen = most.load();
    // A failed exchange reloads seen, so the loop ends once this thread has stored its count or
    // another has stored one at least as high.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    PauseMilliseconds(60);
    --sending;
    return std::string("{\"message\":\"ok\"}");
  });
  RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups);
  EXPECT_LE(context_.Broadcasts().workers().Alive(), 3u);
  // The last workers may still be sending when RunBroadcast returns, so the sends are counted only
  // once the registry is empty.
  for (int i = 0; i < 500 && !context_.Broadcasts().Running().empty(); ++i) PauseMilliseconds(10);
  EXPECT_EQ(TargetSends(abi::kSendGroupMarkdown).size(), 20u);
  EXPECT_LE(most.load(), 3);
  // At least two at once shows that the sends really overlap; a run sending one by one would pass
  // the upper bound alone.
  EXPECT_GE(most.load(), 2);
}

TEST_F(BroadcastRunTest, AThreadThatCannotStartIsRetriedThenTheTargetFails) {
  context_.mode = SendMode::kMarkdown;
  Groups(2);
  int refusals = 0;
  const WorkerStarter refusing = [&](CommandContext& c, const WorkerLaunch& launch) {
    // The counter moves only for g1, because && skips it for other targets. It reads 0, 1 and 2 on
    // the refused tries and 3 on the fourth, which falls through to the real starter.
    if (launch.run->target(launch.index) == "g1" && refusals++ < 3) return false;  // g1 starts at the fourth try
    if (launch.run->target(launch.index) == "g2") return false;                    // g2 never does
    return StartBroadcastWorker(c, launch);
  };
  const std::int64_t start = MonotonicMicroseconds();
  RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups, refusing);
  // g2 is refused for the full 5 seconds before it is given up, so the call cannot return sooner.
  EXPECT_GE(MonotonicMicroseconds() - start, 5000000);
  for (int i = 0; i < 500 && !context_.Broadcasts().Running().empty(); ++i) PauseMilliseconds(10);
  EXPECT_EQ(TargetSends(abi::kSendGroupMarkdown).size(), 1u);
  const Texts rows = ReportRows();
  ASSERT_EQ(rows.size(), 2u);
  // One attempt although three starts were refused: attempts count sends, not tries to start a
  // thread.
  EXPECT_EQ(rows[0].rfind("g1,1,0," + Utf8("已发送"), 0), 0u) << rows[0];
  EXPECT_EQ(rows[1], "g2,0,0," + Utf8("失败") + ",,,");
  const Texts log = FakeHost::Instance().LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "发群聊：目标g2在5秒内无法启动发送线程，记为失败"), log.end());
}

TEST_F(BroadcastRunTest, MarkdownWithoutATemplateIdSendsNothing) {
  context_.mode = SendMode::kMarkdown;
  context_.SetTemplateId("");
  Groups(3);
  EXPECT_EQ(RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups), CommandOutcome::kRefused);
  // The refusal is the only reply, so the check comes before the announcement that a broadcast has
  // begun.
  EXPECT_EQ(GroupReplies(), Texts({"\r\n未设置模版ID，请在插件设置中选择Markdown并填写模版ID"}));
  EXPECT_TRUE(TargetSends(abi::kSendGroupMarkdown).empty());
  context_.mode = SendMode::kPlainText;  // plain text needs none
  EXPECT_EQ(RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups), CommandOutcome::kDone);
  EXPECT_EQ(TargetSends(abi::kSendGroupMessage).size(), 3u);
}

TEST_F(BroadcastRunTest, StatusHasALinePerBroadcastAndNoneWhenIdle) {
  EXPECT_EQ(BroadcastStatus(context_), "当前没有进行中的群发");
  Groups(50);
  // 50 sends of at least 5 ms last 250 ms or more, so both broadcasts are still running when the
  // status is read after 200 ms.
  FakeHost::Instance().SetResponder([](const Call&) {
    PauseMilliseconds(5);
    return std::string("{\"message\":\"ok\"}");
  });
  std::thread first([&] { RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups); });
  std::thread second([&] { RunBroadcast(context_, Command("发群聊"), BroadcastKind::kGroups); });
  PauseMilliseconds(200);
  const std::string status = BroadcastStatus(context_);
  const std::size_t lineBreak = status.find("\r\n");
  ASSERT_NE(lineBreak, std::string::npos) << status;
  for (const std::string& line : {status.substr(0, lineBreak), status.substr(lineBreak + 2)}) {
    int sent = -1, total = -1, resends = -1, givenUp = -1, minutes = -1, seconds = -1;
    char rest = 0;
    // The closing %c catches text after the seconds: six conversions are the numbers alone, a
    // seventh means something follows. A third status line would show up this way too, as its line
    // break would be read into rest.
    const std::string format = "发群聊：已发送%d/%d个，限流重发%d次，放弃%d个，用时%d分%d秒%c";
    EXPECT_EQ(std::sscanf(line.c_str(), format.c_str(), &sent, &total, &resends, &givenUp, &minutes, &seconds, &rest),
              6)
        << line;
    EXPECT_EQ(total, 50);
    EXPECT_EQ(resends, 0);
  }
  // Both runs must be over before the idle answer can be expected.
  first.join();
  second.join();
  EXPECT_EQ(BroadcastStatus(context_), "当前没有进行中的群发");
}

}  // namespace
}  // namespace tovrel
