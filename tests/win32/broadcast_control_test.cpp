// Broadcasts under the master's control, end to end under Wine: the real
// Tovrel.dll loaded into this process, which acts as the substitute host.
// A fresh installation, Markdown without a template ID, stop and status in
// both send modes, a platform that never stops answering with the rate-limit
// message (threads, handles, give-ups, the refusal), many workers under a
// long rate limit, and the delivery report of a mixed run read back by a CSV
// reader. Some of these also run with the script control disabled in the
// prefix (broadcast_control_test_no_script_control).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_support.h"
#include "host_functions.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "load_support.h"
#include "platform/clock.h"
#include "plugin_session.h"
#include "scriptjson/script_json.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using broadcasttest::CountContaining;
using broadcasttest::CsvRows;
using broadcasttest::GroupList;
using broadcasttest::GroupTexts;
using broadcasttest::kFields;
using broadcasttest::LogLines;
using broadcasttest::Texts;
using broadcasttest::Utf8;
using host::HostCall;
using host::HostRecord;
using host::PluginSession;
using testsupport::kGroup;
using testsupport::kOwner;
using testsupport::Only;
using testsupport::Record;

const std::string kRefusalText = "\r\n未设置模版ID，请在插件设置中选择Markdown并填写模版ID";

bool IsTargetSend(const HostCall& call) {
  if (call.function == abi::kSendGroupMarkdown || call.function == abi::kSendPrivateMarkdown) return true;
  if (call.function == abi::kSendGroupMessage) return call.arguments.at(0) != kGroup;
  return call.function == abi::kSendPrivateMessage && call.arguments.at(0) != kOwner;
}

std::vector<HostCall> TargetSends(const std::vector<HostCall>& calls) {
  std::vector<HostCall> sends;
  for (const HostCall& call : calls) {
    if (IsTargetSend(call)) sends.push_back(call);
  }
  return sends;
}

// Rows of a report by their result (UTF-8 words).
std::map<std::string, std::size_t> ResultCounts(const CsvRows& rows) {
  std::map<std::string, std::size_t> counts;
  for (std::size_t i = 1; i < rows.size(); ++i) ++counts[rows[i].size() == 8 ? rows[i][3] : "(bad row)"];
  return counts;
}

class BroadcastControlTest : public broadcasttest::BroadcastFixture {
 protected:
  void TearDown() override {
    Settle();
    EXPECT_EQ(Record().NullArgumentCount(), 0u);
    Finish();
  }

  // Waits until `count` broadcasts have written their end line to the log.
  bool WaitForEnd(std::size_t count, unsigned timeoutMs) {
    return broadcasttest::WaitForLog("结束：已发送", count, timeoutMs);
  }

  // The one report of the test.
  CsvRows Report() {
    const Texts names = broadcasttest::ReportNames();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? CsvRows() : broadcasttest::ReadReport(names[0]);
  }
};

// --- Settings --------------------------------------------------------------------

TEST_F(BroadcastControlTest, AFreshDataFolderBroadcastsPlainTextOnly) {
  plugin_.Enable();  // no config.ini at all
  Record().SetCachedGroups(GroupList(3));
  EXPECT_EQ(Master(std::string("发群聊") + kFields, "m1"), 0);
  ASSERT_TRUE(WaitForEnd(1, 10000));
  const std::vector<HostCall> sends = TargetSends(Record().Calls());
  ASSERT_EQ(sends.size(), 3u);
  for (const HostCall& send : sends) {
    EXPECT_EQ(send.function, abi::kSendGroupMessage);
    EXPECT_EQ(send.arguments[1], kFields);
  }
  EXPECT_EQ(LogLines().at(0), "发群聊开始：共3个群，发送模式纯文本，模版ID：（空）");
}

TEST_F(BroadcastControlTest, MarkdownWithoutATemplateIdSendsNothingAnywhere) {
  Settings("Markdown", "");
  Record().SetCachedGroups(GroupList(3));
  broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\nu2=2\r\n");
  int n = 0;
  for (const char* word : {"发群聊", "发好友", "返回"}) {
    const std::uint64_t mark = Record().LastSequence();
    const std::string id = "m" + std::to_string(++n);
    EXPECT_EQ(Master(word + std::string(kFields), id), 0) << word;
    for (const HostCall& call : Record().CallsSince(mark)) {
      if (call.function == abi::kGetCachedGroups) continue;
      EXPECT_EQ(call.function, abi::kSendGroupMessage) << word;
      EXPECT_EQ(call.arguments, Texts({kGroup, kRefusalText, "", id})) << word;
    }
    EXPECT_EQ(GroupTexts(Record().CallsSince(mark)).size(), 1u) << word;
  }
  // "返回" always sends a template: in plain-text mode too.
  Settings("纯文本", "");
  const std::uint64_t mark = Record().LastSequence();
  Master(std::string("返回") + kFields, "m9");
  EXPECT_EQ(GroupTexts(Record().CallsSince(mark)), Texts({kRefusalText}));
  EXPECT_TRUE(TargetSends(Record().Calls()).empty());
  EXPECT_TRUE(Record().CallsTo(abi::kSendGroupMarkdown).empty());
  EXPECT_TRUE(broadcasttest::ReportNames().empty());
}

TEST_F(BroadcastControlTest, AnUnknownSendModeIsPlainTextAndSaidInTheLog) {
  Settings("markdown", "tpl-7");  // not the exact word
  EXPECT_EQ(LogLines(), Texts({"config.ini 中的发送模式“markdown”无法识别，按纯文本发送（可选：纯文本、Markdown）"}));
  Record().SetCachedGroups(GroupList(1));
  Master(std::string("发群聊") + kFields, "m1");
  ASSERT_TRUE(WaitForEnd(1, 10000));
  EXPECT_EQ(TargetSends(Record().Calls()).at(0).function, abi::kSendGroupMessage);
  Settings("纯文本", "tpl-7");
  Settings("", "tpl-7");
  EXPECT_EQ(CountContaining(LogLines(), "无法识别"), 1u);
}

// --- Stop and status ---------------------------------------------------------------

// A broadcast to 1,000 groups whose sends take a few milliseconds, stopped
// after about a second from another host thread: no send begins after the
// stop's answer, and its counts, the report's rows and the host's sends agree.
TEST_F(BroadcastControlTest, StopAndStatusInBothModes) {
  Record().SetCachedGroups(GroupList(1000));
  for (const char* mode : {"纯文本", "Markdown"}) {
    SCOPED_TRACE(mode);
    testsupport::RemoveTree(PluginSession::DataFolder() + L"群发记录");
    Settings(mode, "tpl-7");
    const bool plain = std::string(mode) == "纯文本";
    Record().SetReplyDelay(plain ? abi::kSendGroupMessage : abi::kSendGroupMarkdown, 3);
    const std::uint64_t mark = Record().LastSequence();
    std::atomic<bool> returned{false};
    std::thread broadcast([&] {
      Master(std::string("发群聊") + kFields, "m1");
      returned = true;
    });
    Sleep(1000);

    std::uint64_t statusMark = Record().LastSequence();
    Master("群发状态", "m2");
    Texts heard = GroupTexts(Record().CallsSince(statusMark));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].rfind("\r\n发群聊：已发送", 0), 0u) << heard[0];
    EXPECT_NE(heard[0].find("/1000个，限流重发0次，放弃0个，用时0分"), std::string::npos) << heard[0];
    statusMark = Record().LastSequence();
    MasterPrivately("群发状态", "m3");
    const std::vector<HostCall> privately = Record().CallsTo(abi::kSendPrivateMessage);
    ASSERT_FALSE(privately.empty());
    EXPECT_EQ(privately.back().arguments[1].rfind("发群聊：已发送", 0), 0u) << privately.back().arguments[1];

    const std::uint64_t stopMark = Record().LastSequence();
    Master("停止群发", "m4");
    broadcast.join();
    EXPECT_TRUE(returned);
    Record().WaitForQuiet(300, 10000);
    Record().SetReplyDelay(plain ? abi::kSendGroupMessage : abi::kSendGroupMarkdown, 0);

    const std::vector<HostCall> calls = Record().CallsSince(mark);
    std::uint64_t answeredAt = 0;
    std::string answer;
    for (const HostCall& call : Record().CallsSince(stopMark)) {
      if (call.function == abi::kSendGroupMessage && call.arguments[1].find("已停止群发") != std::string::npos) {
        answeredAt = call.sequence;
        answer = call.arguments[1];
      }
    }
    ASSERT_NE(answeredAt, 0u);
    const std::vector<HostCall> sends = TargetSends(calls);
    for (const HostCall& send : sends) EXPECT_LT(send.sequence, answeredAt) << send.arguments[0];
    const std::size_t sent = sends.size();
    ASSERT_GT(sent, 10u);
    ASSERT_LT(sent, 1000u);
    std::map<std::string, int> perTarget;
    for (const HostCall& send : sends) ++perTarget[send.arguments[0]];
    EXPECT_EQ(perTarget.size(), sent) << "each target once";
    EXPECT_EQ(answer, "\r\n已停止群发：已发送" + std::to_string(sent) + "个，未发送" + std::to_string(1000 - sent) +
                          "个\r\n发送“继续群发”可发送剩余的目标");
    const Texts texts = GroupTexts(calls);
    // Stopped from its own chat: the stop's answer is the only word there.
    EXPECT_EQ(CountContaining(texts, "\r\n群发已停止"), 0u);
    EXPECT_EQ(CountContaining(texts, "发送完成"), 0u);

    const CsvRows rows = Report();
    ASSERT_EQ(rows.size(), 1001u);
    std::map<std::string, std::size_t> counts = ResultCounts(rows);
    EXPECT_EQ(counts[Utf8("已发送")], sent);
    EXPECT_EQ(counts[Utf8("已停止")], 1000 - sent);
    std::size_t attempts = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) attempts += std::stoul(rows[i][1]);
    EXPECT_EQ(attempts, sent);  // every attempt reached the host, and no other

    const std::uint64_t idleMark = Record().LastSequence();
    Master("停止群发", "m5");
    EXPECT_EQ(GroupTexts(Record().CallsSince(idleMark)), Texts({"\r\n当前没有进行中的群发"}));
  }
}

// --- A platform that keeps refusing ------------------------------------------------

// Every send answered with the rate-limit message, a retry limit of 2 s and 8
// workers at most: never more than 8 threads of the plug-in's, every tried
// target given up within the limit plus one wait, the broadcast stopped by
// the third, the master told why, and threads and handles back where they were.
TEST_F(BroadcastControlTest, APlatformThatAlwaysRateLimitsIsGivenUpInBothModes) {
  Record().SetCachedGroups(GroupList(200));
  broadcasttest::WriteLimits("2", "8");
  for (const char* mode : {"Markdown", "纯文本"}) {
    SCOPED_TRACE(mode);
    testsupport::RemoveTree(PluginSession::DataFolder() + L"群发记录");
    Settings(mode, "tpl-7");
    const char* send = std::string(mode) == "纯文本" ? abi::kSendGroupMessage : abi::kSendGroupMarkdown;
    // One small broadcast first, so that what a first broadcast makes once
    // (the report folder, the system's timers) is in the baseline.
    Record().SetCachedGroups(GroupList(2));
    const std::size_t endsBeforeWarmUp = CountContaining(LogLines(), "结束：已发送");
    Master(std::string("发群聊") + kFields, "w1");
    ASSERT_TRUE(WaitForEnd(endsBeforeWarmUp + 1, 10000));
    Record().WaitForQuiet(300, 10000);
    testsupport::RemoveTree(PluginSession::DataFolder() + L"群发记录");
    Record().SetCachedGroups(GroupList(200));
    const std::size_t endsBefore = CountContaining(LogLines(), "结束：已发送");

    std::atomic<bool> sampling{true};
    std::atomic<DWORD> most{0};
    std::thread sampler([&] {
      while (sampling) {
        const DWORD now = loadtest::ThreadCount();
        if (now > most) most = now;
        Sleep(1);
      }
    });
    const DWORD threads = loadtest::SteadyThreadCount();
    const DWORD handles = loadtest::HandleCount();
    most = threads;
    Record().SetDefaultReply(send, host::RateLimitReply());
    const std::uint64_t mark = Record().LastSequence();
    const std::int64_t start = tovrel::MonotonicMilliseconds();
    EXPECT_EQ(Master(std::string("发群聊") + kFields, "m1"), 0);
    const std::int64_t returnedAfter = tovrel::MonotonicMilliseconds() - start;
    ASSERT_TRUE(WaitForEnd(endsBefore + 1, 30000));
    EXPECT_LT(returnedAfter, 20000);
    Record().WaitForQuiet(300, 10000);
    EXPECT_TRUE(loadtest::WaitForThreads(threads, 5000))
        << loadtest::ThreadCount() << " threads, " << threads << " before";
    sampling = false;
    sampler.join();
    EXPECT_LE(most.load(), threads + 8);
    EXPECT_LE(loadtest::HandleCount(), handles) << "handles before: " << handles;
    Record().SetDefaultReply(send, host::SentReply());

    const std::vector<HostCall> calls = Record().CallsSince(mark);
    EXPECT_EQ(CountContaining(GroupTexts(calls), "\r\n群发已中止：平台持续限流，已发送0/200个群"), 1u);
    const CsvRows rows = Report();
    ASSERT_EQ(rows.size(), 201u);
    std::map<std::string, std::size_t> counts = ResultCounts(rows);
    EXPECT_GE(counts[Utf8("放弃")], 3u);
    EXPECT_EQ(counts[Utf8("放弃")] + counts[Utf8("已停止")], 200u);
    EXPECT_LE(counts[Utf8("放弃")], 8u);
    // Given up within the limit plus one wait (the wait before the last try is
    // at most 1.6 s under a 2 s limit). The limit counts from the plug-in's
    // clock reading before its first send, which the host records a moment
    // later: a last try that ends on the limit may be that moment short of it
    // on the host's clock.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> span;
    for (const HostCall& call : TargetSends(calls)) {
      auto [it, fresh] = span.try_emplace(call.arguments[0], call.microseconds, call.microseconds);
      if (!fresh) it->second.second = call.microseconds;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i][3] != Utf8("放弃")) continue;
      const auto& [first, last] = span.at(rows[i][0]);
      EXPECT_GE(last - first, 2000000 - 1000) << rows[i][0];
      EXPECT_LE(last - first, 2000000 + 1600000 + 500000) << rows[i][0];
    }
    EXPECT_EQ(CountContaining(LogLines(), "中止：平台持续限流"), 1u + (std::string(mode) == "纯文本" ? 1u : 0u));
  }
}

// 1,500 groups in Markdown mode with the default settings, every send
// answered with the rate-limit message for 45 s, then sent: every target is
// delivered once the limit lifts (or is in the report as given up or failed),
// no worker's send runs on the host's thread, the handler returns once
// every target has a worker or a row, and the completion comes at the end.
// (The first group is repeated alone while the platform refuses, as a repeat
// goes before every target not tried yet; then the pace comes back, and the
// last workers are started some 30 s after the lift.)
TEST_F(BroadcastControlTest, ManyWorkersUnderALongRateLimitDeliverEveryTarget) {
  constexpr int kTargets = 1500;
  Settings("Markdown", "tpl-7");
  Record().SetCachedGroups(GroupList(kTargets));
  const std::int64_t liftAt = tovrel::MonotonicMicroseconds() + 45 * 1000000LL;
  Record().SetResponder(abi::kSendGroupMarkdown, [liftAt](const HostCall& call, std::optional<std::string>& reply) {
    reply = call.microseconds < liftAt ? host::RateLimitReply() : host::SentReply();
    return true;
  });
  const DWORD hostThread = GetCurrentThreadId();
  EXPECT_EQ(Master(std::string("发群聊") + kFields, "m1"), 0);
  ASSERT_TRUE(WaitForEnd(1, 120000));
  Record().WaitForQuiet(300, 5000);
  const Texts texts = GroupTexts(Record().Calls());
  std::uint64_t lastSend = 0;
  std::uint64_t completion = 0;
  for (const HostCall& call : Record().Calls()) {
    if (call.function == abi::kSendGroupMarkdown) lastSend = call.sequence;
    if (call.function == abi::kSendGroupMessage && call.arguments.at(1).find("发送完成") != std::string::npos)
      completion = call.sequence;
  }
  EXPECT_GT(completion, lastSend) << "the completion came before the last send";
  EXPECT_EQ(CountContaining(texts, "\r\n发送完成，总共1500个群"), 1u);
  EXPECT_EQ(CountContaining(texts, "群发已"), 0u);
  Record().SetResponder(abi::kSendGroupMarkdown, nullptr);

  std::map<std::string, std::string> lastReply;
  for (const HostCall& call : Record().CallsTo(abi::kSendGroupMarkdown)) {
    EXPECT_NE(call.threadId, hostThread);
    lastReply[call.arguments[0]] = call.reply.value_or("");
  }
  const CsvRows rows = Report();
  ASSERT_EQ(rows.size(), kTargets + 1u);
  std::map<std::string, std::size_t> counts = ResultCounts(rows);
  EXPECT_EQ(counts[Utf8("已发送")] + counts[Utf8("放弃")] + counts[Utf8("失败")], static_cast<std::size_t>(kTargets));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i][3] == Utf8("已发送")) {
      EXPECT_EQ(lastReply[rows[i][0]].rfind("{\"code\":0,\"message\":\"ok\",\"id\":\"M", 0), 0u) << rows[i][0];
    }
  }
  // Progress lines in the log, at most one every 10 s.
  std::vector<std::int64_t> progress;
  for (const HostCall& call : Record().CallsTo(abi::kLog)) {
    if (call.arguments[0].find("进度：") != std::string::npos) progress.push_back(call.microseconds);
  }
  EXPECT_GE(progress.size(), 2u);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i] - progress[i - 1], 10000000);
}

// --- The delivery report -----------------------------------------------------------

// A friend broadcast with a sent target, one rate-limited twice and then sent
// (its ID and its reply hold a comma, a quotation mark and a line break), and
// one given up; the report read back by a CSV reader holds every row exactly.
TEST_F(BroadcastControlTest, TheReportOfAMixedRunReadsBackExactly) {
  broadcasttest::WriteLimits("1", "");
  Settings("Markdown", "tpl-7");
  const std::string odd = "u,2\"x";
  broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\n" + odd + "=2\r\nu3=3\r\n");
  std::atomic<int> oddAttempts{0};
  Record().SetResponder(abi::kSendPrivateMarkdown, [&](const HostCall& call, std::optional<std::string>& reply) {
    if (call.arguments[0] == "u1") {
      reply = host::SentReply();
    } else if (call.arguments[0] == odd) {
      reply = ++oddAttempts <= 2 ? host::RateLimitReply() : "{\"code\":0,\"message\":\"a,b \\\"c\\\"\\n送达\"}";
    } else {
      reply = host::RateLimitReply();
    }
    return true;
  });
  Master(std::string("发好友") + kFields, "m1");
  ASSERT_TRUE(WaitForEnd(1, 20000));
  Record().SetResponder(abi::kSendPrivateMarkdown, nullptr);

  const Texts names = broadcasttest::ReportNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].size(), std::string("YYYYMMDD-HHMMSS-发好友.csv").size()) << names[0];
  EXPECT_NE(names[0].find("-发好友.csv"), std::string::npos) << names[0];
  const CsvRows rows = broadcasttest::ReadReport(names[0]);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], Texts({Utf8("目标"), Utf8("尝试次数"), Utf8("限流次数"), Utf8("结果"), Utf8("平台回复"),
                            Utf8("开始时间"), Utf8("结束时间"), Utf8("消息ID")}));
  std::map<std::string, Texts> byTarget;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 8u);
    byTarget[rows[i][0]] = rows[i];
  }
  ASSERT_EQ(byTarget.size(), 3u);
  auto fields = [](const Texts& row) { return Texts(row.begin(), row.begin() + 5); };
  EXPECT_EQ(fields(byTarget["u1"]), Texts({"u1", "1", "0", Utf8("已发送"), "ok"}));
  EXPECT_EQ(fields(byTarget[odd]), Texts({odd, "3", "2", Utf8("已发送"), Utf8("a,b \"c\"\n送达")}));
  const Texts& given = byTarget["u3"];
  EXPECT_EQ(given[3], Utf8("放弃"));
  EXPECT_EQ(given[4], Utf8("接口调用超过频率限制"));
  EXPECT_EQ(given[1], given[2]) << "every attempt rate-limited";
  EXPECT_GE(std::stoi(given[1]), 4);
  EXPECT_EQ(byTarget["u1"][7].rfind("M", 0), 0u) << "the ID of the reply that sent it";
  EXPECT_EQ(given[7], "");
  for (const auto& [target, row] : byTarget) {
    for (int k : {5, 6}) {
      const std::string& t = row[k];
      ASSERT_EQ(t.size(), 23u) << target << ": " << t;  // YYYY-MM-DD HH:MM:SS.mmm
      EXPECT_TRUE(t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' && t[16] == ':' && t[19] == '.') << t;
    }
    EXPECT_LE(row[5], row[6]) << target;
  }
  const Texts log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("记录：" + testsupport::Gbk(PluginSession::DataFolder()) + "群发记录\\" + names[0]),
            std::string::npos)
      << log.back();
}

// The rate-limit tests run a second time with the script control disabled in
// the prefix: that run must really have no script control.
TEST(ScriptControlTest, IsMissingWhenThePrefixDisablesIt) {
  const char* expect = std::getenv("TOVREL_EXPECT_NO_SCRIPT_CONTROL");
  if (expect == nullptr || std::string(expect) != "1") GTEST_SKIP() << "the script control is enabled in this run";
  EXPECT_TRUE(tovrel::NewScriptJson()->GetEngine().empty());
}

}  // namespace
