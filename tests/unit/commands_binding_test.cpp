// The portable guards of master binding: which sender IDs the master file
// keeps, and the per-sender limit of five checked codes a minute. What the
// profile functions really keep is checked against them under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "commands/binding/ini_value_rule.h"
#include "commands/binding/wrong_code_limit.h"

namespace {

using tovrel::IsStorableIniValue;
using tovrel::WrongCodeLimit;
using Verdict = WrongCodeLimit::Verdict;

TEST(IniValueRuleTest, RefusesWhatTheFileWouldStripBreakOrCut) {
  for (const std::string& kept :
       {std::string("20001"), std::string(""), std::string("a b\tc"), std::string("\""), std::string("\"a'"),
        std::string("a=b;[c]#"), std::string("用户　甲"), std::string(tovrel::kIniValueMaxBytes, 'x')}) {
    EXPECT_TRUE(IsStorableIniValue(kept)) << kept;
  }
  for (const std::string& refused :
       {std::string("mallory\r\n主人=x"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3),
        std::string(" a"), std::string("a "), std::string("\ta"), std::string("a\v"), std::string("\fa"),
        std::string("a\x1A"), std::string("\"a\""), std::string("'a'"), std::string("''"), std::string("ab\x81"),
        std::string("a\x81\x30"), std::string(tovrel::kIniValueMaxBytes + 1, 'x')}) {
    EXPECT_FALSE(IsStorableIniValue(refused)) << refused;
  }
}

TEST(WrongCodeLimitTest, FiveCodesAMinuteThenRefusalsToldOncePerMinute) {
  WrongCodeLimit limit;
  const std::int64_t start = 1000;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(limit.Admit("a", start + i), Verdict::kCheck) << i;
  EXPECT_EQ(limit.Admit("a", start + 10), Verdict::kRefuseAndTell);
  EXPECT_EQ(limit.Admit("a", start + 20), Verdict::kRefuse);
  EXPECT_EQ(limit.Admit("a", start + WrongCodeLimit::kMinuteMs - 1), Verdict::kRefuse);
  EXPECT_EQ(limit.Admit("b", start + 30), Verdict::kCheck);  // senders are counted apart
  // The minute began with the first code; the next one starts afresh.
  const std::int64_t next = start + WrongCodeLimit::kMinuteMs;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(limit.Admit("a", next + i), Verdict::kCheck) << i;
  EXPECT_EQ(limit.Admit("a", next + 10), Verdict::kRefuseAndTell);
  EXPECT_EQ(limit.Admit("a", next + 11), Verdict::kRefuse);
  // A right code is forgiven: the sender starts again.
  limit.Forgive("a");
  EXPECT_EQ(limit.Admit("a", next + 12), Verdict::kCheck);
}

// Codes of one sender arriving on many threads at once: five are checked in
// all, not five per thread, and one refusal is told.
TEST(WrongCodeLimitTest, FiveChecksInAllFromManyThreads) {
  WrongCodeLimit limit;
  std::atomic<int> checks{0};
  std::atomic<int> told{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const Verdict verdict = limit.Admit("flood", 5);
        if (verdict == Verdict::kCheck) ++checks;
        if (verdict == Verdict::kRefuseAndTell) ++told;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(checks, 5);
  EXPECT_EQ(told, 1);
}

TEST(WrongCodeLimitTest, MemoryStaysBoundedAgainstManySenders) {
  WrongCodeLimit limit;
  for (int i = 0; i < 5000; ++i) limit.Admit("sender" + std::to_string(i), i);
  EXPECT_EQ(limit.SenderCount(), WrongCodeLimit::kMaxSenders);
  // The senders that made room were the earliest; the latest are remembered.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(limit.Admit("sender4999", 5000), Verdict::kCheck);
  EXPECT_EQ(limit.Admit("sender4999", 5000), Verdict::kRefuseAndTell);
  // Once their minutes are over, they make room first.
  limit.Admit("late", 5000 + WrongCodeLimit::kMinuteMs);
  EXPECT_EQ(limit.SenderCount(), 1u);

  // Long IDs: the bytes kept are bounded too.
  WrongCodeLimit longIds;
  for (int i = 0; i < 200; ++i) longIds.Admit(std::to_string(i) + std::string(10000, 'x'), i);
  EXPECT_LE(longIds.SenderCount() * 10000, WrongCodeLimit::kMaxSenderBytes);
  EXPECT_GE(longIds.SenderCount(), WrongCodeLimit::kMaxSenderBytes / 10003 - 1);
}

}  // namespace
