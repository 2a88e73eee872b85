// The portable guards of master binding: which sender IDs the master file
// keeps, the per-sender limits of five checked codes a minute and of one
// request every ten seconds, and the pending codes' slots in 主人.ini. What
// the profile functions really keep is checked against them under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/binding/code_request_limit.h"
#include "commands/binding/ini_value_rule.h"
#include "commands/binding/pending_codes.h"
#include "commands/binding/wrong_code_limit.h"

namespace {

using tovrel::CodeRequestLimit;
using tovrel::IsStorableIniValue;
using tovrel::PendingCode;
using tovrel::PendingSlots;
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

TEST(CodeRequestLimitTest, OneRequestEveryTenSecondsAndOneRefusalTold) {
  using V = CodeRequestLimit::Verdict;
  CodeRequestLimit limit;
  const std::int64_t start = 1000;
  EXPECT_EQ(limit.Admit("a", start), V::kIssue);
  EXPECT_EQ(limit.Admit("a", start + 1), V::kRefuseAndTell);
  EXPECT_EQ(limit.Admit("a", start + 2), V::kRefuse);
  EXPECT_EQ(limit.Admit("a", start + CodeRequestLimit::kIntervalMs - 1), V::kRefuse);
  EXPECT_EQ(limit.Admit("b", start + 5), V::kIssue);  // senders are counted apart
  // The ten seconds began with the request let through; then it starts afresh.
  EXPECT_EQ(limit.Admit("a", start + CodeRequestLimit::kIntervalMs), V::kIssue);
  EXPECT_EQ(limit.Admit("a", start + CodeRequestLimit::kIntervalMs + 1), V::kRefuseAndTell);

  // Requests of one sender on many threads at once: one let through, one told.
  CodeRequestLimit together;
  std::atomic<int> issued{0};
  std::atomic<int> told{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        const V verdict = together.Admit("flood", 5);
        issued += verdict == V::kIssue;
        told += verdict == V::kRefuseAndTell;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(issued, 1);
  EXPECT_EQ(told, 1);

  // Memory stays bounded against many senders (the rule WrongCodeLimit shares).
  CodeRequestLimit many;
  for (int i = 0; i < 3000; ++i) many.Admit("s" + std::to_string(i), i);
  EXPECT_EQ(many.SenderCount(), CodeRequestLimit::kMaxSenders);
  // The latest are remembered: the earliest made room.
  EXPECT_EQ(many.Admit("s2999", 3000), V::kRefuseAndTell);
  EXPECT_EQ(many.Admit("s2998", 3000), V::kRefuseAndTell);
}

TEST(PendingCodesTest, ASlotHoldsTheTimeTheSenderAndTheRecord) {
  const std::int64_t at = tovrel::LocalSeconds({2027, 1, 2, 20, 5, 0, 0});
  EXPECT_EQ(at, 1798920300);  // as the system's calendar has it
  EXPECT_EQ(tovrel::LocalSeconds({2024, 2, 29, 0, 0, 0, 0}), 1709164800);
  const std::string record = "pbkdf2-sha256$100000$00$11";
  // Any sender's bytes survive: the file only ever sees hex digits.
  for (const std::string& sender : {std::string("20001"), std::string("a$b=c\r\n[主人]"), std::string("\x81\xff")}) {
    const std::string value = tovrel::PendingCodeValue({sender, at, record});
    EXPECT_EQ(value.find_first_of("\r\n[]="), std::string::npos) << value;
    const std::optional<PendingCode> back = tovrel::ParsePendingCode(value);
    ASSERT_TRUE(back) << value;
    EXPECT_EQ(back->sender, sender);
    EXPECT_EQ(back->issuedAt, at);
    EXPECT_EQ(back->record, record);
  }
  EXPECT_EQ(tovrel::PendingCodeValue({"u1", at, record}), "20270102-200500$7531$" + record);
  for (const char* damaged :
       {"", "x", "20270102-200500$7531", "20270102-200500$7531$", "20271302-200500$7531$r", "2027010-2200500$7531$r",
        "20270102-200500$753$r", "20270102-200500$75G1$r", "20270102-200500$$r", "pbkdf2-sha256$100000$00$11"}) {
    EXPECT_FALSE(tovrel::ParsePendingCode(damaged)) << damaged;
  }
}

TEST(PendingCodesTest, FreshForTenMinutesAndANewCodeTakesItsSendersSlotAFreeOneOrTheOldest) {
  const std::int64_t now = 1798920300;
  EXPECT_TRUE(tovrel::IsFresh({"u", now, "r"}, now));
  EXPECT_TRUE(tovrel::IsFresh({"u", now - 599, "r"}, now));
  EXPECT_FALSE(tovrel::IsFresh({"u", now - 600, "r"}, now));
  EXPECT_FALSE(tovrel::IsFresh({"u", now + 1, "r"}, now));  // the clock was set back

  auto slotsOf = [&](std::initializer_list<std::pair<const char*, std::int64_t>> codes) {
    PendingSlots slots;
    std::size_t i = 0;
    for (const auto& [sender, age] : codes) {
      slots[i++] = sender == nullptr ? std::string() : tovrel::PendingCodeValue({sender, now - age, "r"});
    }
    return slots;
  };
  struct Case {
    PendingSlots slots;
    const char* sender;
    std::size_t slot;
  };
  const Case cases[] = {
      {slotsOf({}), "u", 0},
      {slotsOf({{"a", 5}, {"b", 4}}), "u", 2},                  // the first free one
      {slotsOf({{"a", 5}, {"u", 4}}), "u", 1},                  // its own
      {slotsOf({{"a", 5}, {nullptr, 0}, {"u", 700}}), "u", 2},  // its own, even expired
      {slotsOf({{"a", 5}, {"b", 600}, {"c", 4}}), "u", 1},      // an expired one is free
      {slotsOf({{"a", 5}, {"b", 9}, {"c", 7}, {"d", 1}, {"e", 2}, {"f", 3}, {"g", 4}, {"h", 6}}), "u",
       1},  // the oldest
  };
  for (const Case& c : cases) EXPECT_EQ(tovrel::SlotForNewCode(c.slots, c.sender, now), c.slot) << c.sender;
  PendingSlots damaged = slotsOf({{"a", 5}});
  damaged[1] = "not a code";
  EXPECT_EQ(tovrel::SlotForNewCode(damaged, "u", now), 1u);
}

}  // namespace
