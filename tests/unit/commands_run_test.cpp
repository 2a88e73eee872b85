// The broadcasts natively, on a fake host and the fake clock (fake_env.h):
// the pace of sends and retries as the runs keep it, give-ups and the
// breaker, stops during waits, the one closing message, the broadcast value
// that every send reads, the delivery report and finding the newest one,
// the worker limit, thread
// starts that fail, the status and stop commands, and the end of every
// broadcast at Disable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_fixture.h"
#include "commands/broadcast/archive_names.h"
#include "commands/broadcast/control.h"
#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/ending.h"
#include "commands/broadcast/last_broadcast.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/schedule.h"
#include "commands/broadcast/start.h"
#include "commands/broadcast_limits.h"
#include "commands/operator_texts.h"
#include "fake_host.h"
#include "hostapi/host_abi.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace tovrel {
namespace {

using namespace broadcasttest;

// --- Pure parts: the limits, the closing message, report texts -------------------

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

// What the settings window takes: a whole number within the field's range,
// as people type it.
TEST(BroadcastLimitsTest, TheWindowTakesWholeNumbersInRange) {
  const LimitRange range{1, 120};
  const std::pair<const char*, std::uint32_t> taken[] = {
      {"1", 1}, {"120", 120}, {"060", 60}, {" 30 ", 30}, {"\t7", 7}, {"　45　", 45}, {"１２０", 120}, {"1２", 12},
  };
  for (const auto& [text, value] : taken) EXPECT_EQ(WholeNumberIn(text, range), value) << text;
  for (const char* refused : {"", " ", "　", "0", "121", "-5", "+5", "1.5", "1e2", "abc", "12a", "1 2",
                              "99999999999999999999", "\xA3", "４\xA3"}) {
    EXPECT_FALSE(WholeNumberIn(refused, range)) << refused;
  }
  EXPECT_EQ(WholeNumberIn("86400", kRetryLimitRange), 86400u);
  EXPECT_FALSE(WholeNumberIn("86401", kRetryLimitRange));
  EXPECT_FALSE(WholeNumberIn("1001", kMaxWorkersRange));
}

// By stop reason and by whether every target was handed out: exactly one of
// the three closing messages.
TEST(ClosingMessageTest, OneMessageByStopReasonAndHandOut) {
  RunCounts done;  // 3 targets, all sent
  done.targets = done.completed = done.sent = 3;
  RunCounts cut = done;  // 3 targets: 1 sent, 2 stopped
  cut.sent = 1;
  cut.stopped = 2;
  RunCounts refused = done;  // 3 given up
  refused.sent = 0;
  refused.givenUp = 3;
  struct Case {
    StopReason reason;
    bool allHandedOut;
    RunCounts counts;
    const char* text;
  };
  const Case cases[] = {
      {StopReason::kNone, true, done, "发送完成，总共3个群"},
      {StopReason::kByMaster, false, cut, "群发已停止，已发送1/3个群"},
      {StopReason::kByMaster, true, cut, "群发已停止，已发送1/3个群"},  // the last target was waiting to be sent again
      {StopReason::kByMaster, true, done, "发送完成，总共3个群"},       // stopped after everything was sent
      {StopReason::kPluginDisabled, false, cut, "群发已停止，已发送1/3个群"},
      {StopReason::kPluginUninit, true, cut, "群发已停止，已发送1/3个群"},
      {StopReason::kPluginDisabled, true, done, "发送完成，总共3个群"},
      {StopReason::kPlatformRefusing, false, refused, "群发已中止：平台持续限流，已发送0/3个群"},
      {StopReason::kPlatformRefusing, true, refused, "群发已中止：平台持续限流，已发送0/3个群"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClosingMessage(BroadcastKind::kGroups, c.reason, c.allHandedOut, c.counts, false), c.text)
        << static_cast<int>(c.reason) << " " << c.allHandedOut;
    // A broadcast that can be finished later says so when the platform refused it.
    const std::string hint = c.reason == StopReason::kPlatformRefusing ? "\r\n发送“继续群发”可发送剩余的目标" : "";
    EXPECT_EQ(ClosingMessage(BroadcastKind::kGroups, c.reason, c.allHandedOut, c.counts, true), c.text + hint);
  }
  EXPECT_EQ(ClosingMessage(BroadcastKind::kFriends, StopReason::kNone, true, done, true), "发送完成，总共3个好友");
}

TEST(DeliveryReportTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const std::pair<const char*, const char*> cases[] = {
      {"g1", "g1"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"cr\ronly", "\"cr\ronly\""},
      {" spaced ", " spaced "},
      // What a spreadsheet would run as a formula is made text.
      {"=1+1", "'=1+1"},
      {"+8613800000000", "'+8613800000000"},
      {"-100", "'-100"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"=A1,B1", "\"'=A1,B1\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
      {"a=1", "a=1"},
      {"'=1", "''=1"},  // so that one apostrophe off gives every text back
      {"'", "''"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
  const LocalDateTime when{2026, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(FormatReportTime(when), "2026-03-04 05:06:07.008");
}

TEST(DeliveryReportTest, NewFilesForTheSameSecondAndRowsAsTheyCome) {
  const std::string folder = TempFolder("report");
  const std::string archive = ArchiveFolder(folder);
  const LocalDateTime when{2026, 12, 24, 9, 0, 1, 0};
  const auto naming = [&](int k) {
    return FileName({ArchiveFileType::kReport, BaseName(when, BroadcastKind::kGroups, k)});
  };
  DeliveryReport first;
  DeliveryReport second;
  int chosen = 0;
  ASSERT_TRUE(first.Open(SystemEnv(), archive, naming));
  ASSERT_TRUE(second.Open(SystemEnv(), archive, naming, &chosen));
  EXPECT_EQ(first.path(), folder + "群发记录\\20261224-090001-发群聊.csv");
  EXPECT_EQ(second.path(), folder + "群发记录\\20261224-090001-发群聊-2.csv");
  EXPECT_EQ(chosen, 2);
  EXPECT_TRUE(first.Append(
      {"g,1", 2, 1, Utf8("已发送"), "a \"b\"\nc", "2026-12-24 09:00:01.000", "2026-12-24 09:00:01.250", "M-1"}));
  first.Flush();
  EXPECT_TRUE(first.ok());

  const Texts lines = FileLines(folder + "群发记录/20261224-090001-发群聊.csv");
  ASSERT_EQ(lines.size(), 3u);  // the header, and one row whose reply holds a line feed in its quoted field
  EXPECT_EQ(lines[0], "\xEF\xBB\xBF" + Utf8("目标,尝试次数,限流次数,结果,平台回复,开始时间,结束时间,消息ID"));
  EXPECT_EQ(lines[1], "\"g,1\",2,1," + Utf8("已发送") + ",\"a \"\"b\"\"");
  EXPECT_EQ(lines[2], "c\",2026-12-24 09:00:01.000,2026-12-24 09:00:01.250,M-1");

  // Read back as a spreadsheet reads it, and by the columns' titles.
  const std::optional<ReportRows> rows = ReadReportRows(SystemEnv(), first.path());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].size(), 8u);
  EXPECT_EQ((*rows)[1], Texts({"g,1", "2", "1", Utf8("已发送"), "a \"b\"\nc", "2026-12-24 09:00:01.000",
                               "2026-12-24 09:00:01.250", "M-1"}));
  const ReportTableRead table = ReadReportTable(SystemEnv(), first.path(), DeliveryReportHeaderUtf8());
  ASSERT_TRUE(table.table);
  EXPECT_EQ(table.table->Cell(0, DeliveryColumn::kMessageId), "M-1");
  EXPECT_STREQ(ReadReportTable(SystemEnv(), first.path(), RecallReportHeaderUtf8()).why, kReportHeaderWrong);
  // A row cut short by a crash is not read; a file that is no report is none.
  std::ofstream(folder + "群发记录/20261224-090001-发群聊.csv", std::ios::app | std::ios::binary) << "g2,1,0,x";
  EXPECT_EQ(ReadReportRows(SystemEnv(), first.path())->size(), 2u);
  std::ofstream(folder + "plain.csv", std::ios::binary) << "a,b\r\n";
  EXPECT_FALSE(ReadReportRows(SystemEnv(), folder + "plain.csv"));
  EXPECT_FALSE(ReadReportRows(SystemEnv(), folder + "missing.csv"));

  DeliveryReport nowhere;
  EXPECT_FALSE(nowhere.Open(SystemEnv(), ArchiveFolder("/nonexistent/folder/"), naming));
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.Append({"g1", 1, 0, "x", "", "", "", ""}));  // costs nothing
  EXPECT_EQ(nowhere.path(), "/nonexistent/folder/群发记录\\20261224-090001-发群聊.csv");
  DeliveryReport beforeInit;
  EXPECT_FALSE(beforeInit.Open(SystemEnv(), ArchiveFolder(""), naming));
}

// Rows are written in batches: one reaches the file by itself within the
// interval, Flush writes the kept ones at once, and closing writes the rest.
TEST(DeliveryReportTest, KeptRowsReachTheFileByThemselvesAtFlushAndAtClose) {
  const std::string folder = TempFolder("report-batch");
  const std::string file = folder + "群发记录/20261224-090001-发群聊.csv";
  const auto rows = [&] { return FileLines(file).size() - 1; };
  {
    DeliveryReport report;
    ASSERT_TRUE(
        report.Open(SystemEnv(), ArchiveFolder(folder), [](int) { return std::string("20261224-090001-发群聊.csv"); }));
    report.Append({"g1", 1, 0, "x", "", "", "", ""});
    for (int i = 0; i < 500 && rows() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rows(), 1u);  // no Flush: the file's own thread wrote it
    report.Append({"g2", 1, 0, "x", "", "", "", ""});
    report.Append({"g3", 1, 0, "x", "", "", "", ""});
    report.Flush();
    EXPECT_EQ(rows(), 3u);
    report.Append({"g4", 1, 0, "x", "", "", "", ""});
    EXPECT_TRUE(report.ok());
  }
  const std::optional<ReportRows> read = ReadReportRows(SystemEnv(), folder + "群发记录\\20261224-090001-发群聊.csv");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 5u);
  for (std::size_t i = 1; i < read->size(); ++i) EXPECT_EQ((*read)[i][0], "g" + std::to_string(i));
}

// Every name of the archive is built and read by one pair of functions.
TEST(ArchiveNamesTest, NamesAreBuiltAndReadBackByType) {
  const LocalDateTime when{2027, 1, 2, 20, 5, 0, 0};
  EXPECT_EQ(BaseName(when, BroadcastKind::kGroups, 1), "20270102-200500-发群聊");
  EXPECT_EQ(BaseName(when, BroadcastKind::kFriends, 3), "20270102-200500-发好友-3");
  struct Case {
    const char* name;
    bool valid;
    ArchiveFileType type;
    const char* base;
    int part;
  };
  const Case cases[] = {
      {"20270102-200500-发群聊.csv", true, ArchiveFileType::kReport, "20270102-200500-发群聊", 1},
      {"20270102-200500-发群聊-2.csv", true, ArchiveFileType::kReport, "20270102-200500-发群聊-2", 1},
      {"20270102-200500-发好友.job.json", true, ArchiveFileType::kJob, "20270102-200500-发好友", 1},
      {"20270102-200500-发群聊-继续1.csv", true, ArchiveFileType::kResumeReport, "20270102-200500-发群聊", 1},
      {"20270102-200500-发群聊-2-继续12.csv", true, ArchiveFileType::kResumeReport, "20270102-200500-发群聊-2", 12},
      {"20270102-200500-发群聊-撤回.csv", true, ArchiveFileType::kRecallReport, "20270102-200500-发群聊", 1},
      {"20270102-200500-发群聊-撤回-3.csv", true, ArchiveFileType::kRecallReport, "20270102-200500-发群聊", 3},
      {"20270102-200500-发群聊-02.csv", false, {}, "", 0},
      {"20270102-200500-发群聊-1.csv", false, {}, "", 0},
      {"20270102-200500-发群聊-继续0.csv", false, {}, "", 0},
      {"20270102-200500-发群聊-撤回-1.csv", false, {}, "", 0},
      {"20270102-200500-其他.csv", false, {}, "", 0},
      {"20270102-200500-发群聊.CSV", false, {}, "", 0},
      {"2027010-2200500-发群聊.csv", false, {}, "", 0},
      {"群发编号.json", false, {}, "", 0},
      {"notes.csv", false, {}, "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<ArchiveFileName> file = ParseFileName(c.name);
    ASSERT_EQ(file.has_value(), c.valid) << c.name;
    if (!file) continue;
    EXPECT_EQ(file->type, c.type) << c.name;
    EXPECT_EQ(file->base, c.base) << c.name;
    EXPECT_EQ(file->part, c.part) << c.name;
    EXPECT_EQ(FileName(*file), c.name);  // and back
  }
  const std::optional<BaseNameParts> parts = ParseBaseName("20261224-090001-发好友-3");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->kind, BroadcastKind::kFriends);
  EXPECT_EQ(parts->n, 3);
  EXPECT_EQ(parts->startedAt.month, 12);
  EXPECT_EQ(parts->startedAt.second, 1);
}

// --- Runs on the fake host ---------------------------------------------------------
// Threads of a test are std::jthread: a failed ASSERT returns from the test
// with the thread joined, not left to end the program.

class BroadcastRunTest : public BroadcastFixture {};

TEST_F(BroadcastRunTest, TargetsStartTwentyMillisecondsApartInEitherMode) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    Groups(5);
    const std::int64_t start = context_.system.NowMicroseconds();
    ASSERT_EQ(Broadcast(mode), CommandOutcome::kDone);
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
    const std::vector<Call> sends = TargetSends(FunctionOf(mode));
    ASSERT_EQ(sends.size(), 5u);
    for (std::size_t i = 0; i < sends.size(); ++i) {
      const Call& send = *std::find_if(sends.begin(), sends.end(),
                                       [&](const Call& c) { return c.arguments[0] == "g" + std::to_string(i + 1); });
      EXPECT_EQ(send.microseconds - start, static_cast<std::int64_t>(i + 1) * 20 * kMs) << i;
    }
    TearDown();
  }
}

// The attempts' times of one target, checked against the pacer's rule for a
// platform that refuses everything: each repeat at the next turn, the gaps
// widening from above 20 ms up to at most 1 s, and the target given up at
// the first answer past the limit.
void ExpectWideningRepeatsUntilTheLimit(const std::vector<std::int64_t>& at, std::int64_t limit,
                                        const std::string& target) {
  ASSERT_GE(at.size(), 2u) << target;
  for (std::size_t i = 1; i < at.size(); ++i) {
    const std::int64_t gap = at[i] - at[i - 1];
    EXPECT_GT(gap, 20 * kMs) << target << " " << i;
    EXPECT_LE(gap, 1000 * kMs) << target << " " << i;
    if (i > 1) {
      EXPECT_GE(gap, at[i - 1] - at[i - 2]) << target << " " << i;
    }
  }
  EXPECT_GE(at.back() - at.front(), limit) << target;
  EXPECT_LT(at[at.size() - 2] - at.front(), limit) << target;
}

// Plain text on a platform that refuses everything: each target is repeated
// at the pacer's turns, widening, and given up at the retry limit; the
// next target waits its turn after the last repeat; a third give-up in a row
// stops the broadcast, and the group hears one closing message.
TEST_F(BroadcastRunTest, PlainTextRepeatsAtWideningTurnsAndAThirdGiveUpStopsTheBroadcast) {
  Groups(5);
  context_.SetLimits({1, 64});
  FakeHost::Instance().SetResponder([](const Call&) { return kRateLimited; });
  EXPECT_EQ(Broadcast(SendMode::kPlainText), CommandOutcome::kDone);

  EXPECT_EQ(GroupReplies(), Texts({"\r\n开始群发，总共5个群",
                                   "\r\n群发已中止：平台持续限流，已发送0/5个群\r\n发送“继续群发”可发送剩余的目标"}));
  const auto times = SendTimes(abi::kSendGroupMessage);
  ASSERT_EQ(times.size(), 3u);  // g4 and g5 were never tried
  for (const char* target : {"g1", "g2", "g3"})
    ExpectWideningRepeatsUntilTheLimit(times.at(target), 1000 * kMs, target);
  // Each target's first send waits its turn after the one before's last.
  const std::vector<std::int64_t>& g1 = times.at("g1");
  EXPECT_GE(times.at("g2")[0] - g1.back(), g1.back() - g1[g1.size() - 2]);
  EXPECT_GE(times.at("g3")[0] - times.at("g2").back(), g1.back() - g1[g1.size() - 2]);

  const Texts rows = ReportRows();
  ASSERT_EQ(rows.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(times.at("g" + std::to_string(i + 1)).size());
    EXPECT_NE(rows[i].find("," + n + "," + n + "," + Utf8("放弃") + "," + Utf8("接口调用超过频率限制") + ","),
              std::string::npos)
        << rows[i];
  }
  EXPECT_EQ(rows[3], "g4,0,0," + Utf8("已停止") + ",,,,");
  EXPECT_EQ(rows[4], "g5,0,0," + Utf8("已停止") + ",,,,");

  const Texts log = FakeHost::Instance().LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "发群聊开始：共5个群，发送模式纯文本，模版ID：tpl");
  EXPECT_EQ(log[1], "发群聊中止：平台持续限流，连续放弃3个目标，其余目标不再发送");
  EXPECT_EQ(log[2].rfind("发群聊结束：已发送0个，放弃3个，已停止2个，失败0个，用时0分", 0), 0u) << log[2];
  EXPECT_NE(log[2].find("秒，平均每秒发送0.0个，记录：" + folder_ + "群发记录\\"), std::string::npos) << log[2];
}

// A refusal that comes after every target was handed out (here: three
// targets, all of them waiting to be sent again when the third gives up)
// still ends the broadcast with one closing message, in either mode.
TEST_F(BroadcastRunTest, ARefusalAfterTheLastTargetStartedIsTheOnlyEnding) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    Groups(3);
    context_.SetLimits({1, 64});
    FakeHost::Instance().SetResponder([](const Call&) { return kRateLimited; });
    EXPECT_EQ(Broadcast(mode), CommandOutcome::kDone);
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
    EXPECT_EQ(GroupReplies(), Texts({"\r\n开始群发，总共3个群",
                                     "\r\n群发已中止：平台持续限流，已发送0/3个群\r\n发送“继续群发”可发送剩余的目标"}));
    TearDown();
  }
}

// A Markdown worker on a platform that refuses everything repeats at the
// pacer's widening turns as the plain-text loop does, from its own thread,
// and gives up at the limit.
TEST_F(BroadcastRunTest, AWorkerRepeatsAtWideningTurnsAndGivesUpAtTheLimit) {
  Groups(1);
  context_.SetLimits({1, 64});
  FakeHost::Instance().SetResponder([](const Call&) { return kRateLimited; });
  Broadcast(SendMode::kMarkdown);
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  ExpectWideningRepeatsUntilTheLimit(SendTimes(abi::kSendGroupMarkdown).at("g1"), 1000 * kMs, "g1");
  const Texts rows = ReportRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ResultOf(rows[0]), Utf8("放弃"));
}

// In Markdown mode the workers give up on their own threads; the breaker
// still stops the rest after the third.
TEST_F(BroadcastRunTest, MarkdownGiveUpsStopTheBroadcastToo) {
  Groups(8);
  context_.SetLimits({1, 2});  // two at a time: the later ones are still to start
  FakeHost::Instance().SetResponder([](const Call&) { return kRateLimited; });
  Broadcast(SendMode::kMarkdown);
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  const Texts rows = ReportRows();
  ASSERT_EQ(rows.size(), 8u);
  int givenUp = 0;
  int stopped = 0;
  for (const std::string& row : rows) {
    givenUp += ResultOf(row) == Utf8("放弃");
    stopped += ResultOf(row) == Utf8("已停止");
  }
  EXPECT_GE(givenUp, 3);
  EXPECT_LE(givenUp, 4);  // the two alive when the third gave up
  EXPECT_EQ(givenUp + stopped, 8);
  const Texts replies = GroupReplies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], "\r\n群发已中止：平台持续限流，已发送0/8个群\r\n发送“继续群发”可发送剩余的目标");
}

// The breaker counts give-ups in a row: a target sent between them starts
// the count again.
TEST_F(BroadcastRunTest, ATargetSentBetweenGiveUpsStartsTheBreakersCountAgain) {
  Groups(7);
  context_.SetLimits({1, 64});
  FakeHost::Instance().SetResponder([](const Call& call) {
    const std::string& target = call.arguments.at(0);
    return target == "g3" || target == "g7" ? kOk : kRateLimited;
  });
  Broadcast(SendMode::kPlainText);
  const Texts rows = ReportRows();
  ASSERT_EQ(rows.size(), 7u);
  const std::string expected[] = {"放弃", "放弃", "已发送", "放弃", "放弃", "放弃", "已停止"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ResultOf(rows[i]), Utf8(expected[i])) << rows[i];
  EXPECT_EQ(GroupReplies().back(), "\r\n群发已中止：平台持续限流，已发送1/7个群\r\n发送“继续群发”可发送剩余的目标");
}

// A stop while the sender waits to send again wakes it at once, and it sends
// nothing more: the dispatching thread in plain-text mode, the worker in
// Markdown mode.
TEST_F(BroadcastRunTest, AStopDuringARetryWaitWakesTheSenderAtOnce) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    Groups(1);
    // The first wait of the longest interval's length blocks for real (a
    // pacer's wait ends in a precise pause, of at most 50 ms).
    context_.system.BlockWaitsFrom(900);
    FakeHost::Instance().SetResponder([](const Call&) { return kRateLimited; });
    std::jthread broadcast([&] { Broadcast(mode); });
    const bool waiting = context_.system.WaitForBlockedWaiters(1, 10000);
    const std::size_t sendsBefore = TargetSends(FunctionOf(mode)).size();
    const std::int64_t stopAt = MonotonicMicroseconds();
    const std::string answer = StopBroadcasts(context_);
    const std::int64_t answeredAfter = MonotonicMicroseconds() - stopAt;
    broadcast.join();
    ASSERT_TRUE(waiting);
    EXPECT_LT(answeredAfter, 2000000);  // far below the 30 s a blocked wait would last
    EXPECT_EQ(answer, "已停止群发：已发送0个，未发送1个\r\n发送“继续群发”可发送剩余的目标");
    EXPECT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
    EXPECT_EQ(TargetSends(FunctionOf(mode)).size(), sendsBefore);
    const Texts rows = ReportRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ResultOf(rows[0]), Utf8("已停止"));
    EXPECT_EQ(GroupReplies().back(), "\r\n群发已停止，已发送0/1个群");
    context_.system.BlockWaitsFrom(0);
    TearDown();
  }
}

// "停止群发" stops both broadcasts under way and adds their counts up. The
// second waits for its first turn behind the first's repeat: one pace for the
// bot, widened to its longest by the first's rate-limit answers, which the
// status of both says.
TEST_F(BroadcastRunTest, StopSumsTheCountsOfEveryBroadcastUnderWay) {
  Groups(3);
  Friends(3);
  context_.system.BlockWaitsFrom(900);
  FakeHost::Instance().SetResponder([](const Call& call) { return call.arguments.at(0) == "g3" ? kRateLimited : kOk; });
  std::jthread first([&] { Broadcast(SendMode::kPlainText); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(1, 10000));
  // A second broadcast of the same kind is refused; one of the other kind runs beside it.
  EXPECT_EQ(Broadcast(SendMode::kPlainText), CommandOutcome::kRefused);
  EXPECT_EQ(GroupReplies().back(), "\r\n有群发正在进行，请等它完成或先发送“停止群发”");
  std::jthread second([&] { Broadcast(SendMode::kPlainText, BroadcastKind::kFriends); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(2, 10000));
  const std::string status = BroadcastStatus(context_);
  const std::string interval = "，当前间隔1000毫秒（平台限流），实际每秒发送";
  EXPECT_EQ(status.rfind("发群聊：已发送2/3个，限流重发", 0), 0u) << status;
  // Each line ends with the run's own rate: the friend broadcast has sent nothing.
  EXPECT_NE(status.find("\r\n发好友：已发送0/3个，限流重发0次，放弃0个，用时"), std::string::npos) << status;
  EXPECT_EQ(status.size() - status.rfind(interval), interval.size() + std::string("0.0个").size()) << status;
  EXPECT_EQ(StopBroadcasts(context_), "已停止群发：已发送2个，未发送4个\r\n发送“继续群发”可发送剩余的目标");
  first.join();
  second.join();
  EXPECT_EQ(StopBroadcasts(context_), "当前没有进行中的群发");
  EXPECT_EQ(BroadcastStatus(context_), "当前没有进行中的群发");
}

// Two broadcasts at once share the bot's one pace: their sends together are
// 20 ms apart, not each broadcast's.
TEST_F(BroadcastRunTest, TwoBroadcastsAtOnceShareOnePace) {
  Groups(30);
  Friends(30);
  {
    std::jthread first([&] { Broadcast(SendMode::kPlainText); });
    std::jthread second([&] { Broadcast(SendMode::kMarkdown, BroadcastKind::kFriends); });
  }
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  std::vector<std::int64_t> at;
  // (Each start reads the one mode setting: which of them got which mode does not matter.)
  for (const char* function :
       {abi::kSendGroupMessage, abi::kSendGroupMarkdown, abi::kSendPrivateMessage, abi::kSendPrivateMarkdown}) {
    for (const Call& send : TargetSends(function)) at.push_back(send.microseconds);
  }
  ASSERT_EQ(at.size(), 60u);
  std::sort(at.begin(), at.end());
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 20 * kMs) << i;
}

// A stop from another thread in the middle of a broadcast: the counts of its
// answer, the report's rows and the sends the host received add up, and no
// send begins after the answer.
TEST_F(BroadcastRunTest, AStopFromAnotherThreadEndsEitherModeWithCountsThatAddUp) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    Groups(300);
    context_.SetLimits({300, 4});
    std::atomic<int> sends{0};
    std::mutex startsMutex;
    std::vector<std::int64_t> starts;  // of each send to a target, in real time
    FakeHost::Instance().SetResponder([&](const Call& call) {
      if (call.arguments.at(0) == "g0") return kOk;
      {
        std::lock_guard<std::mutex> lock(startsMutex);
        starts.push_back(MonotonicMicroseconds());
      }
      if (++sends > 100) PauseMilliseconds(2);  // real time: the stop comes meanwhile
      return kOk;
    });
    std::jthread broadcast([&] { Broadcast(mode); });
    for (int i = 0; i < 10000 && sends < 120; ++i) PauseMilliseconds(1);
    const std::string answer = StopBroadcasts(context_);
    const std::int64_t answeredAt = MonotonicMicroseconds();
    PauseMilliseconds(20);  // a late send would begin now
    broadcast.join();
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));

    const std::size_t sent = TargetSends(FunctionOf(mode)).size();
    EXPECT_EQ(sends.load(), static_cast<int>(sent));
    ASSERT_LT(sent, 300u);
    EXPECT_EQ(answer, "已停止群发：已发送" + std::to_string(sent) + "个，未发送" + std::to_string(300 - sent) +
                          "个\r\n发送“继续群发”可发送剩余的目标");
    EXPECT_EQ(GroupReplies(),
              Texts({"\r\n开始群发，总共300个群", "\r\n群发已停止，已发送" + std::to_string(sent) + "/300个群"}));
    const Texts rows = ReportRows();
    ASSERT_EQ(rows.size(), 300u);
    std::size_t sentRows = 0;
    for (const std::string& row : rows) sentRows += ResultOf(row) == Utf8("已发送");
    EXPECT_EQ(sentRows, sent);
    std::lock_guard<std::mutex> lock(startsMutex);
    ASSERT_EQ(starts.size(), sent);
    for (std::size_t i = 0; i < starts.size(); ++i)
      EXPECT_LT(starts[i], answeredAt) << "send " << i << " began after the answer";
    TearDown();
  }
}

// Disable (and Uninit) end every broadcast as a stop does: no send starts
// after EndAllBroadcasts returns, the report and the closing message are
// those of a stop, and every thread has left.
TEST_F(BroadcastRunTest, DisableEndsBroadcastsInEitherModeAndWaitsForTheirThreads) {
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    Groups(200);
    context_.SetLimits({300, 8});
    std::atomic<int> sends{0};
    FakeHost::Instance().SetResponder([&](const Call& call) {
      if (call.arguments.at(0) != "g0") {
        ++sends;
        PauseMilliseconds(2);
      }
      return kOk;
    });
    std::jthread host([&] { Broadcast(mode); });
    for (int i = 0; i < 10000 && sends < 20; ++i) PauseMilliseconds(1);
    EXPECT_TRUE(EndAllBroadcasts(context_, StopReason::kPluginDisabled));
    const int atReturn = sends.load();
    EXPECT_TRUE(context_.Broadcasts().Running().empty());
    EXPECT_EQ(context_.Broadcasts().workers().Alive(), 0u);
    PauseMilliseconds(100);
    EXPECT_EQ(sends.load(), atReturn);
    host.join();
    EXPECT_EQ(sends.load(), atReturn);

    const std::size_t sent = TargetSends(FunctionOf(mode)).size();
    EXPECT_EQ(GroupReplies().back(), "\r\n群发已停止，已发送" + std::to_string(sent) + "/200个群");
    EXPECT_TRUE(LogHas("发群聊已停止（插件停用）"));
    std::size_t sentRows = 0;
    std::size_t stoppedRows = 0;
    for (const std::string& row : ReportRows()) {
      sentRows += ResultOf(row) == Utf8("已发送");
      stoppedRows += ResultOf(row) == Utf8("已停止");
    }
    EXPECT_EQ(sentRows, sent);
    EXPECT_EQ(sentRows + stoppedRows, 200u);
    EXPECT_TRUE(EndAllBroadcasts(context_, StopReason::kPluginUninit));  // nothing left: at once
    // Nothing starts until Enable opens the door again.
    EXPECT_EQ(Broadcast(mode), CommandOutcome::kRefused);
    EXPECT_EQ(GroupReplies().back(), "\r\n插件已停用，没有开始群发");
    context_.Broadcasts().Open();
    TearDown();
  }
}

// What a Markdown broadcast sends was fixed at its start: a template ID or
// mode changed meanwhile applies from the next broadcast on.
TEST_F(BroadcastRunTest, EverySendCarriesTheTemplateIdOfTheStart) {
  Groups(200);
  std::atomic<int> sends{0};
  FakeHost::Instance().SetResponder([&](const Call& call) {
    if (call.function == abi::kSendGroupMarkdown && ++sends == 100) {
      context_.SetTemplateId("");
      context_.mode = SendMode::kPlainText;
    }
    return kOk;
  });
  Broadcast(SendMode::kMarkdown);
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  const std::vector<Call> markdown = TargetSends(abi::kSendGroupMarkdown);
  ASSERT_EQ(markdown.size(), 200u);
  for (const Call& send : markdown) EXPECT_EQ(send.arguments.at(2), "tpl");
  EXPECT_TRUE(TargetSends(abi::kSendGroupMessage).empty());
  EXPECT_TRUE(LogHas("发群聊开始：共200个群，发送模式Markdown，模版ID：tpl"));
}

// IDs holding colons and other field-like text: each send goes to its own
// ID, once, and the report names it.
TEST_F(BroadcastRunTest, IdsThatLookLikeFieldsReachThemselves) {
  const Texts ids = {"123:", "456", ":789", "a:::::b", "x::y", "群聊", "end:"};
  for (const SendMode mode : {SendMode::kPlainText, SendMode::kMarkdown}) {
    SCOPED_TRACE(NameOf(mode));
    SetUp();
    Groups(ids);
    Broadcast(mode);
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
    Texts sent;
    for (const Call& send : TargetSends(FunctionOf(mode))) sent.push_back(send.arguments.at(0));
    std::sort(sent.begin(), sent.end());
    Texts expected = ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    Texts reported;
    for (const std::string& row : ReportRows()) reported.push_back(row.substr(0, row.find(",1,0,")));
    std::sort(reported.begin(), reported.end());
    for (std::string& id : expected) id = Utf8(id);
    EXPECT_EQ(reported, expected);
    TearDown();
  }
}

// A report that cannot be written costs the report only.
TEST_F(BroadcastRunTest, AReportFolderThatCannotBeWrittenLeavesTheBroadcastGoing) {
  std::ofstream(folder_ + "群发记录") << "a file where the folder should be";
  Groups(3);
  Broadcast(SendMode::kPlainText);
  EXPECT_EQ(TargetSends(abi::kSendGroupMessage).size(), 3u);
  EXPECT_EQ(GroupReplies().back(), "\r\n发送完成，总共3个群");
  EXPECT_TRUE(LogHas("发群聊：群发记录无法写入（" + folder_ + "群发记录\\"));
  // Without a report there is no job: the start line says the broadcast cannot be resumed.
  EXPECT_TRUE(LogHas("发群聊开始：共3个群，发送模式纯文本，模版ID：tpl；这次群发不能继续（送达记录无法写入：" +
                     folder_ + "群发记录\\"));
  EXPECT_TRUE(LogHas(
      "发群聊结束：已发送3个，放弃0个，已停止0个，失败0个，用时0分0秒，平均每秒发送50.0个，记录未能写入：" + folder_));
}

// A job that cannot be written costs the resume only: the broadcast runs,
// its start line says why it cannot be resumed, and nothing says it can.
TEST_F(BroadcastRunTest, AJobThatCannotBeWrittenLeavesTheBroadcastGoing) {
  const std::string job =
      folder_ + "群发记录/" + BaseName(context_.system.LocalNow(), BroadcastKind::kGroups, 1) + ".job.json";
  fs::create_directories(job);  // a folder where the job should be
  Groups(3);
  context_.system.BlockWaitsFrom(900);
  FakeHost::Instance().SetResponder([](const Call& call) { return call.arguments.at(0) == "g3" ? kRateLimited : kOk; });
  std::jthread broadcast([&] { Broadcast(SendMode::kPlainText); });
  ASSERT_TRUE(context_.system.WaitForBlockedWaiters(1, 10000));
  EXPECT_EQ(StopBroadcasts(context_), "已停止群发：已发送2个，未发送1个");  // no hint
  broadcast.join();
  std::string path = job;
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder_.size()), path.end(), '/', '\\');
  EXPECT_TRUE(
      LogHas("发群聊开始：共3个群，发送模式纯文本，模版ID：tpl；这次群发不能继续（任务文件无法写入：" + path + "）"));
  EXPECT_EQ(ReportRows().size(), 3u);
}

// A reply that a spreadsheet would take for a formula, and targets that
// begin with a minus sign or an at sign, are written as text: read back as a
// spreadsheet reads the file, their cells begin with an apostrophe.
TEST_F(BroadcastRunTest, CellsThatLookLikeFormulasAreWrittenAsText) {
  Groups(Texts{"g1", "-100", "@g2"});
  FakeHost::Instance().SetResponder(
      [](const Call&) { return std::string(R"json({"code":0,"message":"=HYPERLINK(\"http://x\",\"y\")"})json"); });
  Broadcast(SendMode::kPlainText);
  const std::string path = DescribeLastBroadcast(context_).reportPath;
  ASSERT_FALSE(path.empty());
  const std::optional<tovrel::ReportRows> rows = ReadReportRows(context_.System(), path);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[1].at(0), "g1");
  EXPECT_EQ((*rows)[1].at(4), "'=HYPERLINK(\"http://x\",\"y\")");
  EXPECT_EQ((*rows)[2].at(0), "'-100");
  EXPECT_EQ(ReportCellText((*rows)[2].at(0)), "-100");
  EXPECT_EQ(ReportRows().at(2).rfind("'@g2,", 0), 0u) << ReportRows().at(2);
}

// Every text written into a report comes back from its cell as it was.
TEST(ReportFilesTest, EveryCellGivesItsTextBack) {
  const std::string folder = TempFolder("cells");
  DeliveryReport report;
  ASSERT_TRUE(report.Open(SystemEnv(), ArchiveFolder(folder), [](int) { return std::string("cells.csv"); }));
  const Texts texts = {"g1", "", "=1+1", "-100", "+86", "@x", "'", "'=1", "''", "\t=1", "\r\n=", "a,\"b\"", "a'b"};
  for (const std::string& text : texts) report.Append({text, 1, 0, "x", text, "", "", text});
  report.Flush();
  const std::optional<tovrel::ReportRows> rows = ReadReportRows(SystemEnv(), report.path());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(ReportCellText((*rows)[i + 1].at(0)), texts[i]) << i;
    EXPECT_EQ(ReportCellText((*rows)[i + 1].at(4)), texts[i]) << i;
  }
}

TEST_F(BroadcastRunTest, WorkersAliveNeverExceedTheLimit) {
  context_.SetLimits({300, 3});
  Groups(20);
  std::atomic<int> sending{0};
  std::atomic<int> most{0};
  FakeHost::Instance().SetResponder([&](const Call&) {
    const int now = ++sending;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    PauseMilliseconds(30);  // real time: the workers overlap
    --sending;
    return kOk;
  });
  Broadcast(SendMode::kMarkdown);
  EXPECT_LE(context_.Broadcasts().workers().Alive(), 3u);
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  EXPECT_EQ(TargetSends(abi::kSendGroupMarkdown).size(), 20u);
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2);
}

TEST_F(BroadcastRunTest, AThreadThatCannotStartIsRetriedThenTheTargetFails) {
  Groups(2);
  std::atomic<int> refusals{0};
  // g1's worker starts at the fourth try, g2's never.
  context_.system.RefuseThreadStarts([&] { return ++refusals <= 3 || refusals > 4; });
  const std::int64_t start = context_.system.NowMicroseconds();
  Broadcast(SendMode::kMarkdown);
  EXPECT_GE(context_.system.NowMicroseconds() - start, 5000 * kMs);  // g2 was tried for 5 s
  EXPECT_LT(context_.system.NowMicroseconds() - start, 5200 * kMs);
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  EXPECT_EQ(TargetSends(abi::kSendGroupMarkdown).size(), 1u);
  Texts rows = ReportRows();  // in the order the targets finished
  std::sort(rows.begin(), rows.end());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("g1,1,0," + Utf8("已发送"), 0), 0u) << rows[0];
  EXPECT_EQ(rows[1], "g2,0,0," + Utf8("失败") + ",,,,");
  EXPECT_TRUE(LogHas("发群聊：目标g2在5秒内无法启动发送线程，记为失败"));
  EXPECT_EQ(GroupReplies().back(), "\r\n发送完成，总共2个群");
}

TEST_F(BroadcastRunTest, MarkdownWithoutATemplateIdSendsNothing) {
  context_.SetTemplateId("");
  Groups(3);
  EXPECT_EQ(Broadcast(SendMode::kMarkdown), CommandOutcome::kRefused);
  EXPECT_EQ(GroupReplies(), Texts({"\r\n未设置模版ID，请在插件设置中选择Markdown并填写模版ID"}));
  EXPECT_TRUE(TargetSends(abi::kSendGroupMarkdown).empty());
  EXPECT_EQ(Broadcast(SendMode::kPlainText), CommandOutcome::kDone);  // plain text needs none
  EXPECT_EQ(TargetSends(abi::kSendGroupMessage).size(), 3u);
}

}  // namespace
}  // namespace tovrel

// Replies that take 50 ms: 群发状态 tells the run's own rate (a send every
// 70 ms, not the pacer's 20 ms) and how long the rest takes at it.
namespace tovrel {
namespace {

TEST_F(BroadcastRunTest, StatusTellsTheRunsOwnRateAndTheTimeLeft) {
  Groups(1000);
  std::string status;
  std::int64_t statusAt = 0;
  const std::int64_t start = context_.system.NowMicroseconds();
  FakeHost::Instance().SetResponder([&](const Call& call) {
    if (call.arguments.at(0) == "g0") return kOk;
    context_.system.PauseUntil(context_.system.NowMicroseconds() + 50 * kMs);  // the platform's reply
    if (status.empty() && context_.system.NowMicroseconds() - start >= 10000 * kMs) {
      status = BroadcastStatus(context_);
      statusAt = context_.system.NowMicroseconds();
    }
    return kOk;
  });
  Broadcast(SendMode::kPlainText);
  const std::int64_t end = TargetSends(abi::kSendGroupMessage).back().microseconds;
  const std::string rateWord = "实际每秒发送";
  const std::size_t at = status.find(rateWord);
  ASSERT_NE(at, std::string::npos) << status;
  const double rate = std::stod(status.substr(at + rateWord.size()));
  EXPECT_NEAR(rate, 1000.0 / 70, 1000.0 / 70 * 0.1) << status;
  const std::string leftWord = "预计还需";
  const std::size_t left = status.find(leftWord);
  ASSERT_NE(left, std::string::npos) << status;
  const std::string rest = status.substr(left + leftWord.size());
  const std::size_t minutes = rest.find("分");
  const double estimate =
      std::stod(rest.substr(0, minutes)) * 60 + std::stod(rest.substr(minutes + std::string("分").size()));
  const double actual = static_cast<double>(end - statusAt) / 1e6;
  EXPECT_NEAR(estimate, actual, actual * 0.1) << status;
}

}  // namespace
}  // namespace tovrel
