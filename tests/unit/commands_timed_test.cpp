// Scheduled broadcasts ("定时群发") natively: the <when> grammar, the rules of
// their times, their file, and the thread on the fake clock, whose days run
// in milliseconds: on time, daily, a clock set back, cancel, list, a
// broadcast of the same kind under way, Disable and Enable, a damaged file.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_fixture.h"
#include "commands/command_words.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "commands/timed/local_time.h"
#include "commands/timed/schedule_file.h"
#include "commands/timed/schedule_list.h"
#include "commands/timed/schedule_store.h"
#include "commands/timed/timed_commands.h"
#include "commands/timed/when.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace tovrel {
namespace {

using namespace broadcasttest;

constexpr std::int64_t kSecond = 1000000;  // microseconds
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kStart = fakehost::FakeEnv::kStartMicroseconds;  // local 2027-01-02 20:05:00

const CalendarSeconds kNow = ToLocalSeconds(2027, 1, 2, 20, 5, 0);

// --- The <when> ------------------------------------------------------------------

TEST(WhenTest, EachFormBecomesItsTimeOrIsRefusedWithTheReason) {
  const std::string g = "发群聊x";
  struct Case {
    std::string text;
    std::string refusal;  // empty: accepted
    bool daily;
    CalendarSeconds first;
    bool tomorrow;
  };
  const Case cases[] = {
      {" 21:30 " + g, "", false, ToLocalSeconds(2027, 1, 2, 21, 30, 0), false},
      {" 21:30:15 " + g, "", false, ToLocalSeconds(2027, 1, 2, 21, 30, 15), false},
      {" 9:00 " + g, "", false, ToLocalSeconds(2027, 1, 3, 9, 0, 0), true},    // past today: tomorrow
      {" 20:05 " + g, "", false, ToLocalSeconds(2027, 1, 3, 20, 5, 0), true},  // this very second is past
      {" 2027-01-06 09:00 " + g, "", false, ToLocalSeconds(2027, 1, 6, 9, 0, 0), false},
      {" 2027-01-06 09:00:30 " + g, "", false, ToLocalSeconds(2027, 1, 6, 9, 0, 30), false},
      {" 每天 21:00 " + g, "", true, ToLocalSeconds(2027, 1, 2, 21, 0, 0), false},
      {" 每天 08:00:05 " + g, "", true, ToLocalSeconds(2027, 1, 3, 8, 0, 5), true},
      {"每天09:00" + g, "", true, ToLocalSeconds(2027, 1, 3, 9, 0, 0), true},
      {"　２１：３０　" + g, "", false, ToLocalSeconds(2027, 1, 2, 21, 30, 0), false},  // full width
      {" ２０２７－０１－０６　０９：００ " + g, "", false, ToLocalSeconds(2027, 1, 6, 9, 0, 0), false},
      {"   每天    21:00     " + g, "", true, ToLocalSeconds(2027, 1, 2, 21, 0, 0), false},
      {" 2027-01-06   09:00 " + g, "", false, ToLocalSeconds(2027, 1, 6, 9, 0, 0), false},
      {" 2028-01-02 20:00 " + g, "", false, ToLocalSeconds(2028, 1, 2, 20, 0, 0), false},  // under 365 days
      {" 24:00 " + g, ScheduleTimeNonexistentReply("24:00"), false, 0, false},
      {" 23:59:60 " + g, ScheduleTimeNonexistentReply("23:59:60"), false, 0, false},
      {" 12:60 " + g, ScheduleTimeNonexistentReply("12:60"), false, 0, false},
      {" 2027-02-30 09:00 " + g, ScheduleDateNonexistentReply("2027-02-30"), false, 0, false},
      {" 2027-13-01 09:00 " + g, ScheduleDateNonexistentReply("2027-13-01"), false, 0, false},
      {" 2027-01-01 09:00 " + g, ScheduleTimePastReply("2027-01-01 09:00"), false, 0, false},
      {" 2027-01-02 20:05 " + g, ScheduleTimePastReply("2027-01-02 20:05"), false, 0, false},
      {" 2029-01-02 09:00 " + g, ScheduleTooFarReply("2029-01-02 09:00", kFarthestScheduleDays), false, 0, false},
      {" 2028-01-02 20:06 " + g, ScheduleTooFarReply("2028-01-02 20:06", kFarthestScheduleDays), false, 0, false},
      {" 9:0 " + g, ScheduleTimeUnreadableReply("9:0"), false, 0, false},
      {" 123:00 " + g, ScheduleTimeUnreadableReply("123:00"), false, 0, false},
      {" 27-01-06 09:00 " + g, ScheduleTimeUnreadableReply("27-01-06 09:00"), false, 0, false},
      {" 每天 2027-01-06 09:00 " + g, ScheduleTimeUnreadableReply("每天 2027-01-06 09:00"), false, 0, false},
      {" 明天 " + g, ScheduleUsageReply(), false, 0, false},
      {"", ScheduleUsageReply(), false, 0, false},
      {" 21:30", ScheduleNoBroadcastReply(), false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedWhen parsed = ParseWhen(c.text, kNow);
    EXPECT_EQ(parsed.refusal, c.refusal);
    if (!c.refusal.empty()) {
      EXPECT_FALSE(parsed.when);
      continue;
    }
    ASSERT_TRUE(parsed.when);
    EXPECT_EQ(parsed.when->daily, c.daily);
    EXPECT_EQ(FullTimeText(parsed.when->first), FullTimeText(c.first));
    EXPECT_EQ(parsed.when->tomorrow, c.tomorrow);
    EXPECT_EQ(parsed.command, g);
  }
}

TEST(LocalTimeTest, DatesRoundTripAcrossMonthsYearsAndLeapDays) {
  for (const char* text : {"1970-01-01 00:00:00", "2027-01-02 20:05:00", "2028-02-29 23:59:59", "2100-03-01 00:00:00",
                           "2027-12-31 12:00:01"}) {
    const std::optional<CalendarSeconds> seconds = ParseFullTimeText(text);
    ASSERT_TRUE(seconds) << text;
    EXPECT_EQ(FullTimeText(*seconds), text);
  }
  EXPECT_EQ(FullTimeText(ToLocalSeconds(2028, 2, 28, 12, 0, 0) + kSecondsPerDay), "2028-02-29 12:00:00");
  for (const char* bad : {"2027-02-29 00:00:00", "2027-01-02 24:00:00", "2027-1-02 20:05:00", "2027-01-02T20:05:00"}) {
    EXPECT_FALSE(ParseFullTimeText(bad)) << bad;
  }
  EXPECT_EQ(ShortTimeText(ToLocalSeconds(2027, 1, 6, 9, 0, 0)), "01-06 09:00");
  EXPECT_EQ(ShortTimeText(ToLocalSeconds(2027, 1, 6, 9, 0, 30)), "01-06 09:00:30");
}

// --- The rules of the times ------------------------------------------------------

TEST(ScheduleRulesTest, LatenessDecidesBetweenOnTimeLateWaitingAndMissed) {
  struct Case {
    CalendarSeconds lateness;
    bool atEnable, busy, waiting;
    Verdict verdict;
    std::int64_t lateMinutes;
    bool missedBusy;
  };
  const Case cases[] = {
      {-1, false, false, false, Verdict::kNotYet, 0, false},
      {0, false, false, false, Verdict::kStart, 0, false},
      {59, false, false, false, Verdict::kStart, 0, false},  // a running plug-in: on time
      {60, false, false, false, Verdict::kStart, 1, false},
      {5, true, false, false, Verdict::kStart, 1, false},  // at Enable: every lateness is told
      {9 * 60 + 59, true, false, false, Verdict::kStart, 10, false},
      {10 * 60, true, false, false, Verdict::kMissed, 0, false},
      {10 * 60, false, false, false, Verdict::kMissed, 0, false},
      {0, false, true, false, Verdict::kWait, 0, false},
      {29 * 60, false, true, true, Verdict::kWait, 0, false},
      {15 * 60, false, false, true, Verdict::kStart, 15, false},  // waited, then free
      {30 * 60, false, true, true, Verdict::kMissed, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lateness << " s late, atEnable " << c.atEnable << ", busy " << c.busy);
    Schedule schedule;
    schedule.next = kNow;
    schedule.waiting = c.waiting;
    const Judgement judgement = Judge(schedule, kNow + c.lateness, c.atEnable, c.busy);
    EXPECT_EQ(judgement.verdict, c.verdict);
    EXPECT_EQ(judgement.lateMinutes, c.lateMinutes);
    EXPECT_EQ(judgement.busy, c.missedBusy);
  }
}

TEST(ScheduleRulesTest, ADailyScheduleMovesByWholeDaysAndAOneOffGoes) {
  Schedule daily;
  daily.daily = true;
  daily.next = ToLocalSeconds(2027, 1, 2, 9, 0, 0);
  // Three days later at 09:05: judged by that day's 09:00, then the next day's.
  const CalendarSeconds later = ToLocalSeconds(2027, 1, 5, 9, 5, 0);
  CatchUp(daily, later);
  EXPECT_EQ(FullTimeText(daily.next), "2027-01-05 09:00:00");
  EXPECT_TRUE(MoveOn(daily, later));
  EXPECT_EQ(FullTimeText(daily.next), "2027-01-06 09:00:00");
  // Moved on at its time, with the clock then set back an hour: still tomorrow.
  EXPECT_TRUE(MoveOn(daily, ToLocalSeconds(2027, 1, 6, 9, 0, 0)));
  EXPECT_EQ(FullTimeText(daily.next), "2027-01-07 09:00:00");
  Schedule once;
  EXPECT_FALSE(MoveOn(once, kNow));
}

// --- The file ----------------------------------------------------------------------

TEST(ScheduleFileTest, ReadsBackWhatItWritesAndRefusesEverythingElse) {
  ScheduleBook book;
  book.nextNumber = 8;
  Schedule a;
  a.number = 3;
  a.daily = true;
  a.next = ToLocalSeconds(2027, 1, 6, 9, 0, 0);
  a.command = "发群聊行一\r\n\"引号\"\\::一::二::A::a::看::1::2";
  a.origin = {false, "群:1", ""};
  Schedule b = a;
  b.number = 7;
  b.daily = false;
  b.command = "发好友x::1::2::3::4::5::6::7";
  b.origin = {true, "master", ""};
  book.schedules = {a, b};
  const ParsedSchedules parsed = ParseScheduleText(ScheduleText(book));
  ASSERT_TRUE(parsed.book) << parsed.why;
  EXPECT_EQ(ScheduleText(*parsed.book), ScheduleText(book));
  EXPECT_EQ(parsed.book->schedules.at(0).command, a.command);
  EXPECT_TRUE(parsed.book->schedules.at(1).origin.oneToOne);

  const std::string one =
      "{\"number\": 1, \"daily\": false, \"next\": \"2027-01-06 09:00:00\", \"chat\": \"g\", "
      "\"oneToOne\": false, \"command\": \"发群聊x\"}";
  const auto file = [](const std::string& next, const std::string& list) {
    return WideToUtf8(GbkToWide("{\"version\": 1, \"nextNumber\": " + next + ", \"schedules\": [" + list + "]}"));
  };
  EXPECT_TRUE(ParseScheduleText(file("2", one)).book);
  struct Bad {
    std::string text;
    const char* why;
  };
  const Bad bads[] = {
      {"{\"version\": 1, \"nextNumber\": 2, \"schedules\": [", kScheduleFileNotJson},
      {"\xff\xfe", kScheduleFileNotUtf8},
      {"[]", kScheduleFileWrongShape},
      {"{\"version\": 2, \"nextNumber\": 2, \"schedules\": []}", kScheduleFileUnknownVersion},
      {file("1", one), kScheduleFileWrongShape},              // a number not below nextNumber
      {file("3", one + "," + one), kScheduleFileWrongShape},  // a number twice
      {file("2", ReplaceAll(one, "发群聊x", "取缓存全部群")), kScheduleFileWrongShape},  // no broadcast
      {file("2", ReplaceAll(one, "09:00:00", "24:00:00")), kScheduleFileWrongShape},
      {file("2", ReplaceAll(one, "false,", "0,")), kScheduleFileWrongShape},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.text);
    const ParsedSchedules refused = ParseScheduleText(bad.text);
    EXPECT_FALSE(refused.book);
    EXPECT_EQ(refused.why, bad.why);
  }
}

// --- The thread, on the fake clock -------------------------------------------------

class TimedFixture : public BroadcastFixture {
 protected:
  void SetUp() override {
    BroadcastFixture::SetUp();
    Groups(3);
    context_.SetMasterId("master");
  }
  void TearDown() override {
    context_.Schedules().Stop();
    EXPECT_TRUE(context_.Schedules().WaitForEnd(10000));
    BroadcastFixture::TearDown();
  }

  // The master's command in group g0, answered there.
  std::string Say(const std::string& text) {
    const std::size_t before = GroupReplies().size();
    const GroupMessage message = MasterMessage(text);
    if (text.rfind(kScheduleBroadcastWord, 0) == 0) RunScheduleBroadcast(context_, message);
    if (text.rfind(kCancelScheduleWord, 0) == 0) RunCancelSchedule(context_, message);
    if (text == kListSchedulesCommand) RunListSchedules(context_, message);
    const Texts replies = GroupReplies();
    EXPECT_EQ(replies.size(), before + 1) << text;
    return replies.size() > before ? replies.back().substr(2) : std::string();  // the group's CR LF dropped
  }

  // Lets the schedule thread's time run to `microseconds` on the clock and
  // waits until it waits there, or has ended with nothing left to wait for
  // (its starts and their broadcasts finished).
  void RunTo(std::int64_t microseconds) {
    context_.system.LimitTime(microseconds);
    ASSERT_TRUE(WaitFor(
        [&] { return context_.system.WaitForWaiterAt(microseconds, 0) || context_.Schedules().WaitForEnd(0); }));
    ASSERT_TRUE(context_.Schedules().WaitForStarts(10000));
    ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      PauseMilliseconds(10);
    }
    return done();
  }

  // The calls in g0, in order.
  static std::vector<Call> G0() {
    std::vector<Call> calls;
    for (const Call& call : FakeHost::Instance().CallsTo(abi::kSendGroupMessage)) {
      if (call.arguments.at(0) == "g0") calls.push_back(call);
    }
    return calls;
  }
  // The times of the replies in g0 that are `text`.
  static std::vector<std::int64_t> TimesOf(const std::string& text) {
    std::vector<std::int64_t> times;
    for (const Call& call : G0()) {
      if (call.arguments.at(1) == GroupReplyText(text)) times.push_back(call.microseconds);
    }
    return times;
  }
  static std::string Command(const std::string& title = "标题") {
    return std::string("发群聊") + title + "::一::二::A,B::https://a,https://b::看过::1::2";
  }
};

TEST_F(TimedFixture, OneOffAndDailyFireAtTheirSecondInTheirChatAndTheDailyAgainNextDay) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  EXPECT_EQ(Say("定时群发 20:06:30 " + Command()), "已添加定时群发#1：01-02 20:06:30 发群聊");
  EXPECT_EQ(Say("定时群发 每天 20:10 " + Command("每日")), "已添加定时群发#2：01-02 20:10 发群聊（每天）");
  // Each thread keeps its own time on the fake clock: the schedule thread's
  // would run past 20:10 while #1's broadcast is still under way on its own.
  RunTo(kStart + 2 * kMinute);
  RunTo(kStart + 10 * kMinute);
  RunTo(kStart + kDay + kHour);

  EXPECT_EQ(TimesOf("定时群发#1开始"), std::vector<std::int64_t>({kStart + 90 * kSecond}));
  EXPECT_EQ(TimesOf("定时群发#2开始"), std::vector<std::int64_t>({kStart + 5 * kMinute, kStart + kDay + 5 * kMinute}));
  // Each start line is followed by its broadcast's start message, and every group got each broadcast.
  const std::vector<Call> g0 = G0();
  for (std::size_t i = 0; i < g0.size(); ++i) {
    if (g0[i].arguments.at(1).find("开始") != std::string::npos &&
        g0[i].arguments.at(1).find("定时") != std::string::npos) {
      ASSERT_LT(i + 1, g0.size());
      EXPECT_EQ(g0[i + 1].arguments.at(1), GroupReplyText(GroupStartText(3)));
      EXPECT_EQ(g0[i + 1].arguments.at(3), "");  // answers no old message
    }
  }
  EXPECT_EQ(TargetSends(abi::kSendGroupMessage).size(), 9u);
  for (const Call& send : TargetSends(abi::kSendGroupMessage)) {
    EXPECT_EQ(send.arguments.at(1).rfind(send.microseconds < kStart + 2 * kMinute ? "标题" : "每日", 0), 0u);
  }
  EXPECT_EQ(Say("定时列表"), "#2 01-04 20:10 发群聊 每日 每天");
  EXPECT_EQ(NextScheduleLine(context_), "下一个定时群发：#2 01-04 20:10 发群聊");
}

TEST_F(TimedFixture, ADailyScheduleRunsOnceADayAcrossAClockSetBackAnHour) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  Say("定时群发 每天 20:10 " + Command());
  RunTo(kStart + 10 * kMinute);
  ASSERT_EQ(TimesOf("定时群发#1开始").size(), 1u);

  context_.system.ShiftLocalTime(-kHour);  // 20:15 becomes 19:15: 20:10 comes again
  RunTo(kStart + 3 * kHour);
  EXPECT_EQ(TimesOf("定时群发#1开始").size(), 1u);
  EXPECT_TRUE(LogHas(ClockJumpLine(-3600)));
  // The next day's 20:10 by the clock set back: an hour later on the monotonic clock.
  RunTo(kStart + kDay + 3 * kHour);
  EXPECT_EQ(TimesOf("定时群发#1开始"),
            std::vector<std::int64_t>({kStart + 5 * kMinute, kStart + kDay + kHour + 5 * kMinute}));
}

TEST_F(TimedFixture, ACancelledScheduleDoesNotFireAndTheListIsSoonestFirst) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  EXPECT_EQ(Say("定时列表"), kNoSchedulesReply);
  Say("定时群发 20:06 " + Command());
  Say("定时群发 22:00 " + Command("一二三四五六七八九十一二三四五六七八九十多出来的"));
  Say("定时群发 每天 21:00 " + Command("每晚"));
  Say("定时群发 2027-01-05 08:00 " + Command("周二"));
  EXPECT_EQ(Say("定时群发 08:00 " + Command("早上")),
            "已添加定时群发#5：01-03 08:00 发群聊（今天的时间已过，明天发送）");
  EXPECT_EQ(Say("定时列表"),
            "#1 01-02 20:06 发群聊 标题 一次\r\n"
            "#3 01-02 21:00 发群聊 每晚 每天\r\n"
            "#2 01-02 22:00 发群聊 一二三四五六七八九十一二三四五六七八九十… 一次\r\n"
            "#5 01-03 08:00 发群聊 早上 一次\r\n"
            "#4 01-05 08:00 发群聊 周二 一次");

  RunTo(kStart + 59 * kSecond);  // a second before #1
  EXPECT_EQ(Say("取消定时 1"), "已取消定时群发#1");
  EXPECT_EQ(Say("取消定时 1"), "没有定时群发#1");
  EXPECT_EQ(Say("取消定时 一"), kCancelScheduleUsageReply);
  RunTo(kStart + 30 * kMinute);
  EXPECT_TRUE(TimesOf("定时群发#1开始").empty());
  EXPECT_TRUE(TargetSends(abi::kSendGroupMessage).empty());
}

TEST_F(TimedFixture, RefusesWhatTheBroadcastWouldRefuseAndTheFifthyFirst) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  EXPECT_EQ(Say("定时群发 21:00 发群聊标题::一"), TooFewFieldsReply("发群聊"));
  EXPECT_EQ(Say("定时群发 21:00 取缓存全部群"), ScheduleNoBroadcastReply());
  context_.mode = SendMode::kMarkdown;
  context_.SetTemplateId("");
  EXPECT_EQ(Say("定时群发 21:00 " + Command()), kNoTemplateReply);
  context_.mode = SendMode::kPlainText;
  for (int i = 1; i <= 50; ++i) Say("定时群发 21:00 " + Command());
  EXPECT_EQ(Say("定时群发 21:00 " + Command()), "定时群发已满（最多50个），请先取消不用的");
  EXPECT_EQ(Say("取消定时 50"), "已取消定时群发#50");
  EXPECT_EQ(Say("定时群发 21:00 " + Command()), "已添加定时群发#51：01-02 21:00 发群聊");
}

TEST_F(TimedFixture, AMarkdownScheduleWhoseTemplateIdWentIsRefusedThereWhenItsTimeComes) {
  context_.mode = SendMode::kMarkdown;
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  Say("定时群发 20:06 " + Command());
  context_.SetTemplateId("");
  RunTo(kStart + 10 * kMinute);
  const std::vector<Call> g0 = G0();
  ASSERT_GE(g0.size(), 2u);
  EXPECT_EQ(g0[g0.size() - 2].arguments.at(1), GroupReplyText("定时群发#1开始"));
  EXPECT_EQ(g0.back().arguments.at(1), GroupReplyText(kNoTemplateReply));
  EXPECT_TRUE(FakeHost::Instance().CallsTo(abi::kSendGroupMarkdown).empty());
}

TEST_F(TimedFixture, OneToOneItStartsAndEndsOneToOne) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  FriendMessage message;
  message.senderId = "master";
  message.messageId = "p1";
  message.text = "定时群发 20:06 " + Command();
  RunScheduleBroadcast(context_, message);
  RunTo(kStart + 10 * kMinute);
  Texts privately;
  for (const Call& call : FakeHost::Instance().CallsTo(abi::kSendPrivateMessage)) {
    EXPECT_EQ(call.arguments.at(0), "master");
    privately.push_back(call.arguments.at(1));
  }
  ASSERT_EQ(privately.size(), 4u);
  EXPECT_EQ(privately[0], "已添加定时群发#1：01-02 20:06 发群聊");
  EXPECT_EQ(privately[1], "定时群发#1开始");
  EXPECT_EQ(privately[2], GroupStartText(3));
  EXPECT_EQ(privately[3], CompleteText(3, kGroupUnit));
  EXPECT_TRUE(G0().empty());
}

// A broadcast of the same kind whose sends to g1 hang until released.
class HangingBroadcast {
 public:
  explicit HangingBroadcast(fakehost::FakeContext& context) {
    FakeHost::Instance().SetResponder([this](const Call& call) {
      if (call.arguments.at(0) == "g1" && !released_.IsSet()) released_.WaitFor(20000);
      return kOk;
    });
    thread_ =
        std::jthread([&context] { StartBroadcast(context, broadcasttest::Command("发群聊"), BroadcastKind::kGroups); });
    EXPECT_TRUE(TimedFixture_WaitForRun(context));
  }
  void Release() { released_.Set(); }
  ~HangingBroadcast() {
    released_.Set();
    thread_.join();
    FakeHost::Instance().SetResponder([](const Call&) { return kOk; });
  }

 private:
  static bool TimedFixture_WaitForRun(fakehost::FakeContext& context) {
    for (int i = 0; i < 1000 && context.Broadcasts().Running().empty(); ++i) PauseMilliseconds(10);
    return !context.Broadcasts().Running().empty();
  }
  Event released_;
  std::jthread thread_;
};

TEST_F(TimedFixture, ABusyKindMakesItWaitAndItStartsWhenThatBroadcastEnds) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  Say("定时群发 20:06 " + Command("定时"));
  {
    HangingBroadcast hanging(context_);
    context_.system.LimitTime(kStart + 6 * kMinute);  // 5 minutes after its time
    ASSERT_TRUE(context_.system.WaitForWaiterAt(kStart + 6 * kMinute, 10000));
    EXPECT_TRUE(TimesOf("定时群发#1开始").empty());
    hanging.Release();
  }
  ASSERT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
  RunTo(kStart + 20 * kMinute);
  // At its next look, at most kLongestLookMs after the wait began.
  const std::vector<Call> g0 = G0();
  std::vector<std::int64_t> starts;
  for (const Call& call : g0) {
    if (call.arguments.at(1).rfind(GroupReplyText("定时群发#1开始（比计划晚"), 0) == 0)
      starts.push_back(call.microseconds);
  }
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_GT(starts[0], kStart + 6 * kMinute);
  EXPECT_LE(starts[0], kStart + 7 * kMinute);
}

TEST_F(TimedFixture, ABusyKindForThirtyMinutesMakesItMissed) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  Say("定时群发 20:06 " + Command("定时"));
  HangingBroadcast hanging(context_);
  context_.system.LimitTime(kStart + 40 * kMinute);
  ASSERT_TRUE(WaitFor([] { return !TimesOf(ScheduleMissedText(1, "01-02 20:06", MissedBecause::kBusy)).empty(); }));
  EXPECT_EQ(TimesOf(ScheduleMissedText(1, "01-02 20:06", MissedBecause::kBusy)),
            std::vector<std::int64_t>({kStart + 31 * kMinute}));
  EXPECT_TRUE(TimesOf("定时群发#1开始").empty());
  EXPECT_EQ(Say("定时列表"), kNoSchedulesReply);
}

TEST_F(TimedFixture, NothingStartsWhileDisabledAndEnableAppliesTheMissedRules) {
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  Say("定时群发 20:06 " + Command());             // 19 minutes late at Enable: missed
  Say("定时群发 20:20 " + Command());             // 5 minutes late: starts
  Say("定时群发 每天 20:07 " + Command("每天"));  // missed, and moves to tomorrow
  context_.Schedules().Stop();
  ASSERT_TRUE(context_.Schedules().WaitForEnd(2000));
  context_.system.LimitTime(0);
  context_.system.PauseUntil(kStart + 20 * kMinute);  // this thread's time, at which Enable runs
  EXPECT_TRUE(TimesOf("定时群发#1开始").empty());

  context_.system.LimitTime(kStart + 20 * kMinute);
  context_.Schedules().Enable(context_);
  RunTo(kStart + 21 * kMinute);
  EXPECT_EQ(TimesOf(ScheduleMissedText(1, "01-02 20:06", MissedBecause::kNotRunning)),
            std::vector<std::int64_t>({kStart + 20 * kMinute}));
  EXPECT_EQ(ScheduleMissedText(1, "01-02 20:06", MissedBecause::kNotRunning),
            "定时群发#1已错过：计划时间01-02 20:06，当时插件没有运行，没有发送");
  EXPECT_EQ(TimesOf("定时群发#2开始（比计划晚5分钟）"), std::vector<std::int64_t>({kStart + 20 * kMinute}));
  EXPECT_EQ(TimesOf(ScheduleMissedText(3, "01-02 20:07", MissedBecause::kNotRunning)).size(), 1u);
  EXPECT_TRUE(LogHas(ScheduleMissedLine(1, "01-02 20:06", "发群聊", MissedBecause::kNotRunning)));
  EXPECT_EQ(TargetSends(abi::kSendGroupMessage).size(), 3u);  // #2's only
  EXPECT_EQ(Say("定时列表"), "#3 01-03 20:07 发群聊 每天 每天");
}

TEST_F(TimedFixture, StopEndsTheThreadDuringItsWait) {
  context_.system.LimitTime(kStart + kMinute);
  context_.Schedules().Enable(context_);
  Say("定时群发 21:00 " + Command());
  ASSERT_TRUE(context_.system.WaitForWaiterAt(kStart + kMinute, 10000));
  const std::int64_t before = MonotonicMilliseconds();
  context_.Schedules().Stop();
  EXPECT_TRUE(context_.Schedules().WaitForEnd(1000));
  EXPECT_LT(MonotonicMilliseconds() - before, 1000);
  EXPECT_EQ(context_.system.BlockedWaiters(), 0);
}

TEST_F(TimedFixture, ADamagedFileIsRefusedKeptAndNeverWritten) {
  const std::string path = folder_ + kScheduleFile;
  const std::string damaged = "{\"version\": 1, \"nextNumber\": 3, \"schedules\": [{\"number\": 1,";
  { std::ofstream(path, std::ios::binary) << damaged; }
  context_.system.LimitTime(kStart);
  context_.Schedules().Enable(context_);
  EXPECT_TRUE(LogHas(ScheduleFileRefusedLine(path, kScheduleFileNotJson)));
  const std::string refused = ScheduleFileRefusedReply(path, kScheduleFileNotJson);
  EXPECT_EQ(Say("定时列表"), refused);
  EXPECT_EQ(Say("定时群发 21:00 " + Command()), refused);
  EXPECT_EQ(Say("取消定时 1"), refused);
  EXPECT_EQ(NextScheduleLine(context_), "");
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), damaged);
}

}  // namespace
}  // namespace tovrel
