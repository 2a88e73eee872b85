// Master binding: the verification code and the code given back, which
// sender IDs the master file keeps, the per-sender limits of checked codes
// and of requests, the pending codes' slots in 主人.ini, and "#设置主人"
// through dispatch on the fake host (dispatch_fixture.h). What the profile
// functions really keep is checked against them under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/binding/code_request_limit.h"
#include "commands/binding/ini_value_rule.h"
#include "commands/binding/pending_codes.h"
#include "commands/binding/sealed_code.h"
#include "commands/binding/verification_code.h"
#include "commands/binding/wrong_code_limit.h"
#include "commands/operator_texts.h"
#include "dispatch_fixture.h"
#include "platform/env.h"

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

namespace tovrel {
namespace {

using dispatchtest::DispatchTest;
using fakehost::FakeHost;

// --- The verification code ------------------------------------------------------

TEST(VerificationCodeTest, GivenCodeIsTheTextWithoutSpacesAfterTheWord) {
  struct Case {
    std::string text, code;
  };
  const Case cases[] = {
      {"#设置主人1234567890", "1234567890"},
      {"#设置主人 12345 67890 ", "1234567890"},
      {"#设置主人　0012　345678　", "0012345678"},
      {"#设置主人 ", ""},
      {"#设置主人abc", "abc"},
      {"#设置主人 #设置主人1", "#设置主人1"},  // only the first word goes
  };
  for (const Case& c : cases) EXPECT_EQ(GivenVerificationCode(c.text), c.code) << c.text;
}

TEST(VerificationCodeTest, FormatIsExactlyTenDigits) {
  for (const char* good : {"0000000000", "1234567890", "9999999999"}) EXPECT_TRUE(IsVerificationCodeFormat(good));
  for (const char* bad : {"", "123456789", "12345678901", "12345 6789", "123456789a", "１２３４５６７８９０"}) {
    EXPECT_FALSE(IsVerificationCodeFormat(bad)) << bad;
  }
}

TEST(VerificationCodeTest, DigitsComeFromUnbiasedBytes) {
  // Bytes 250 to 255 would favour 0 to 5: they are drawn again, never folded.
  std::vector<unsigned char> stream = {250, 255, 0, 9, 10, 249, 251, 123, 5, 199, 200, 77, 42};
  size_t next = 0;
  size_t requests = 0;
  auto scripted = [&](unsigned char* buffer, size_t size) {
    ++requests;
    for (size_t i = 0; i < size; ++i) buffer[i] = next < stream.size() ? stream[next++] : 252;
    return true;
  };
  EXPECT_EQ(VerificationCodeFrom(scripted), "0909359072");

  // A source that only ever yields rejected bytes for a while still ends.
  next = 0;
  stream.assign(100, 254);
  stream.insert(stream.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
  requests = 0;
  EXPECT_EQ(VerificationCodeFrom(scripted), "1234567890");
  EXPECT_GT(requests, 1u);

  EXPECT_EQ(VerificationCodeFrom([](unsigned char*, size_t) { return false; }), "");
}

TEST(VerificationCodeTest, SystemCodesAreTenDigitsAndDiffer) {
  std::set<std::string> codes;
  std::vector<int> digitCounts(10, 0);
  for (int i = 0; i < 200; ++i) {
    const std::string code = VerificationCodeFrom(
        [](unsigned char* buffer, std::size_t size) { return SystemEnv().FillRandom(buffer, size); });
    ASSERT_TRUE(IsVerificationCodeFormat(code)) << code;
    codes.insert(code);
    for (char c : code) ++digitCounts[c - '0'];
  }
  EXPECT_EQ(codes.size(), 200u);
  // 2000 digits: every digit appears (each is missing with chance about 1e-91).
  for (int d = 0; d < 10; ++d) EXPECT_GT(digitCounts[d], 0) << d;
}

TEST(VerificationCodeTest, ConstantTimeEqualsComparesWholeTexts) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("xbc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(ConstantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

// --- "#设置主人" through dispatch ------------------------------------------------

TEST_F(DispatchTest, ACodeFromTheLogBindsItsSenderOnce) {
  const std::string code = Ask("u1");
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(LastGroupReply(), "\r\n请发送控制台验证码\r\n格式：#设置主人 + 验证码");
  // 主人.ini: the code's slot holds the time, the sender (as hex: "u1") and
  // the sealed code, not the code itself.
  const std::string slot = context_.ini.Read(MasterFile(), kPendingCodesSection, "1", "");
  EXPECT_EQ(slot.rfind("20270102-200500$7531$pbkdf2-sha256$100000$", 0), 0u) << slot;
  EXPECT_EQ(slot.find(code), std::string::npos);

  EXPECT_EQ(Group("u1", "#设置主人 " + code.substr(0, 4) + "　" + code.substr(4)), 1);
  EXPECT_EQ(context_.MasterId(), "u1");
  EXPECT_EQ(context_.ini.Contents(MasterFile()),
            std::vector<std::string>({"待用验证码.1=", "主人.主人=u1"}));  // in key order
  EXPECT_EQ(LastGroupReply(), "设置主人成功");
  EXPECT_EQ(Group("u1", "#设置主人" + code), 1);  // used up
  EXPECT_EQ(PrivateAnswers("u1"), std::vector<std::string>({"验证码错误"}));
}

// A code binds only the sender it was issued to, and a request from another
// sender does not replace it: several senders hold a code each.
TEST_F(DispatchTest, ACodeBindsOnlyTheSenderWhoAskedForIt) {
  const std::string owners = Ask("c-owner");
  const std::string strangers = Ask("c-stranger");
  ASSERT_EQ(owners.size(), 10u);
  ASSERT_EQ(strangers.size(), 10u);
  EXPECT_EQ(Group("c-stranger", "#设置主人" + owners), 1);
  EXPECT_EQ(PrivateAnswers("c-stranger"), std::vector<std::string>({"验证码错误"}));
  EXPECT_EQ(context_.MasterId(), "master");
  EXPECT_EQ(Group("c-owner", "#设置主人" + owners), 1);
  EXPECT_EQ(context_.MasterId(), "c-owner");
  // The stranger's code is still its own.
  EXPECT_EQ(Group("c-stranger", "#设置主人" + strangers), 1);
  EXPECT_EQ(context_.MasterId(), "c-stranger");
}

// A sender the master file cannot keep as it is gets no code when it asks,
// and "验证码错误" whatever it sends; nothing is written and the code stays
// for the real master.
TEST_F(DispatchTest, ASenderTheFileCannotKeepIsRefusedAndTheCodeStays) {
  const std::string code = Ask("u3");
  const std::vector<std::string> before = context_.ini.Contents(MasterFile());
  for (const char* sender : {"mallory\r\n主人=x", "mallory\n", " u3", "u3\t", "\"u3\""}) {
    EXPECT_EQ(Group(sender, "#设置主人"), 1) << sender;
    EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志") << sender;
    EXPECT_EQ(LastLog(), UnstorableSenderForCodeLine()) << sender;
    EXPECT_EQ(Group(sender, "#设置主人" + code), 1) << sender;
    EXPECT_EQ(PrivateAnswers(sender), std::vector<std::string>({"验证码错误"})) << sender;
    EXPECT_EQ(context_.ini.Contents(MasterFile()), before) << sender;
  }
  EXPECT_EQ(context_.MasterId(), "master");
  Group("u3", "#设置主人" + code);
  EXPECT_EQ(context_.MasterId(), "u3");
}

// Five wrong codes a minute are checked; the rest of the minute costs no
// derivation, and the log hears of it once.
TEST_F(DispatchTest, WrongCodesBeyondFiveAMinuteAreNotChecked) {
  const std::string code = Ask("u4");
  Ask("flood");  // a code of its own, so that its wrong codes are checked
  const int runs = context_.keys.runs;
  for (int i = 0; i < 12; ++i) Group("flood", "#设置主人 0000000000");
  EXPECT_EQ(context_.keys.runs - runs, 5);
  EXPECT_EQ(PrivateAnswers("flood").size(), 12u);
  int lines = 0;
  for (const std::string& line : FakeHost::Instance().LogLines()) {
    lines += line.find("flood") != std::string::npos && line.find("错误的验证码") != std::string::npos;
  }
  EXPECT_EQ(lines, 1);
  // Someone else is not held up by it.
  Group("u4", "#设置主人" + code);
  EXPECT_EQ(context_.MasterId(), "u4");
}

// A right code clears its sender's count of wrong ones: afterwards the sender
// has five checks again.
TEST_F(DispatchTest, ARightCodeClearsTheSendersWrongCodeCount) {
  for (int i = 0; i < 4; ++i) Group("u5", "#设置主人 0000000000");
  Group("u5", "#设置主人" + Ask("u5"));
  ASSERT_EQ(context_.MasterId(), "u5");
  Later(10000);
  Ask("u5");  // a code pending again
  const int runs = context_.keys.runs;
  for (int i = 0; i < 5; ++i) Group("u5", "#设置主人 0000000000");
  EXPECT_EQ(context_.keys.runs - runs, 5);  // none, were the four wrong and the right one still counted
}

// Binding says only what held: a code the file did not take is not shown, a
// master the file did not take is not announced, the file keeps the master
// it had, and the log says why. A file may fail outright, or say it failed
// when it stored, or say it stored when it did not.
TEST_F(DispatchTest, BindingReportsOnlyWhatTheFileKept) {
  using Fault = fakehost::MemoryIniFiles::Fault;
  ASSERT_TRUE(context_.ini.Write(MasterFile(), kMasterSection, kMasterKey, "master"));
  for (const Fault fault : {Fault::kFails, Fault::kStoresNothing}) {
    SCOPED_TRACE(static_cast<int>(fault));
    context_.ini.FailWritesTo(kPendingCodesSection, fault);
    EXPECT_EQ(Group("u6", "#设置主人"), 1);
    EXPECT_EQ(CodeOf("u6"), "");
    EXPECT_EQ(LastLog(), "设置主人：验证码无法写入" + MasterFile() + "，未生成验证码");
    EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
    Later(10000);
  }

  context_.ini.FailWritesTo("");
  context_.system.randomFails = true;
  EXPECT_EQ(Group("u6", "#设置主人"), 1);
  EXPECT_EQ(CodeOf("u6"), "");
  EXPECT_EQ(LastLog(), "设置主人：系统的随机数源不可用，未生成验证码");
  EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
  context_.system.randomFails = false;

  Later(10000);
  const std::string code = Ask("u6");
  ASSERT_EQ(code.size(), 10u);
  for (const Fault fault : {Fault::kFails, Fault::kFailsButStores}) {
    SCOPED_TRACE(static_cast<int>(fault));
    context_.ini.FailWritesTo(kMasterSection, fault);
    EXPECT_EQ(Group("u6", "#设置主人" + code), 1);
    EXPECT_EQ(context_.MasterId(), "master");
    EXPECT_EQ(context_.ini.Read(MasterFile(), kMasterSection, kMasterKey, ""), "master");
    EXPECT_EQ(LastGroupReply(), "\r\n设置主人失败：无法保存主人，请查看框架日志");
    EXPECT_EQ(LastLog(), "设置主人：主人无法写入" + MasterFile() + "，用户 u6 未能成为主人");
  }
  // The code is still pending: once the file takes the master, it binds.
  context_.ini.FailWritesTo("");
  EXPECT_EQ(Group("u6", "#设置主人" + code), 1);
  EXPECT_EQ(context_.MasterId(), "u6");
  EXPECT_EQ(context_.ini.Read(MasterFile(), kMasterSection, kMasterKey, ""), "u6");
  EXPECT_EQ(LastGroupReply(), "设置主人成功");
  EXPECT_EQ(LastLog(), "设置主人：用户 u6 已成为主人（原主人：master）");

  context_.SetDataFolder("");  // before Init
  EXPECT_EQ(Group("u7", "#设置主人"), 1);
  EXPECT_EQ(LastLog(), "设置主人：插件还没有数据目录（框架尚未调用Init），验证码无处保存，未生成验证码");
  EXPECT_EQ(LastGroupReply(), "\r\n验证码生成失败，请查看框架日志");
}

// A stranger who asks every 100 ms for 30 s, from 4 threads at once: each
// ten seconds one request costs a derivation and issues a code, one is told
// to wait, the rest get nothing; the operator's code, asked for meanwhile,
// binds at the first try.
TEST_F(DispatchTest, AStrangerAskingOverAndOverNeitherReplacesTheCodeNorCostsDerivations) {
  const int runs = context_.keys.runs;
  std::string code;
  for (int tick = 0; tick < 300; ++tick) {  // every 100 ms
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([this, tick] {
        context_.system.PauseUntil(fakehost::FakeEnv::kStartMicroseconds + tick * 100000);
        Group("s-stranger", "#设置主人");
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (tick == 42) {  // 4.2 s in
      context_.system.PauseUntil(fakehost::FakeEnv::kStartMicroseconds + tick * 100000);
      code = Ask("s-owner");
    }
  }
  EXPECT_EQ(context_.keys.runs - runs, 3 + 1);  // the stranger's at 0, 10 and 20 s; the operator's
  EXPECT_EQ(PrivateAnswers("s-stranger").size(), 3u);
  for (const std::string& answer : PrivateAnswers("s-stranger")) {
    EXPECT_EQ(answer, "验证码请求过于频繁：每10秒只能请求一次，刚才的验证码10分钟内有效");
  }
  const int before = context_.keys.runs;
  EXPECT_EQ(Group("s-owner", "#设置主人" + code), 1);
  EXPECT_EQ(context_.MasterId(), "s-owner");
  EXPECT_EQ(context_.keys.runs - before, 1);
}

// A code is good for ten minutes from its issue: at 9:59 it binds; at 10:00
// the sender hears that it has expired, without a derivation, and asks again.
TEST_F(DispatchTest, ACodeExpiresAfterTenMinutes) {
  const std::string early = Ask("e-early");
  const std::string late = Ask("e-late");
  Later(599 * 1000);
  EXPECT_EQ(Group("e-early", "#设置主人" + early), 1);
  EXPECT_EQ(context_.MasterId(), "e-early");
  Later(1000);
  const int runs = context_.keys.runs;
  EXPECT_EQ(Group("e-late", "#设置主人" + late), 1);
  EXPECT_EQ(context_.MasterId(), "e-early");
  EXPECT_EQ(PrivateAnswers("e-late"), std::vector<std::string>({"验证码已过期（10分钟内有效），请重新发送#设置主人"}));
  EXPECT_EQ(context_.keys.runs, runs);
  EXPECT_EQ(Group("e-late", "#设置主人" + Ask("e-late")), 1);
  EXPECT_EQ(context_.MasterId(), "e-late");
}

// Eight codes are kept; the ninth sender's takes the oldest one's place.
TEST_F(DispatchTest, TheNinthSendersCodeTakesTheOldestOnesPlace) {
  std::vector<std::string> codes;
  for (int i = 1; i <= 9; ++i) {
    codes.push_back(Ask("n" + std::to_string(i)));
    Later(1000);
  }
  EXPECT_EQ(Group("n1", "#设置主人" + codes[0]), 1);
  EXPECT_EQ(PrivateAnswers("n1"), std::vector<std::string>({"验证码错误"}));
  for (int i = 9; i >= 2; --i) {
    EXPECT_EQ(Group("n" + std::to_string(i), "#设置主人" + codes[i - 1]), 1);
    EXPECT_EQ(context_.MasterId(), "n" + std::to_string(i));
  }
}

// 主人.ini in the 1.1 format holds one pending code for whoever sends
// it: it still binds, any sender, once; new requests leave it alone.
TEST_F(DispatchTest, AnEarlierVersionsPendingCodeStillBindsOnce) {
  const std::string record = SealVerificationCode("0123456789", context_.keys, context_.system);
  ASSERT_TRUE(context_.ini.Write(MasterFile(), kCodeSection, kCodeKey, record));
  Ask("o-other");
  EXPECT_EQ(context_.ini.Read(MasterFile(), kCodeSection, kCodeKey, ""), record);
  EXPECT_EQ(Group("o-anyone", "#设置主人 01234 56789"), 1);
  EXPECT_EQ(context_.MasterId(), "o-anyone");
  EXPECT_EQ(context_.ini.Read(MasterFile(), kCodeSection, kCodeKey, "x"), "");
  EXPECT_EQ(Group("o-second", "#设置主人0123456789"), 1);
  EXPECT_EQ(PrivateAnswers("o-second"), std::vector<std::string>({"验证码错误"}));
  EXPECT_EQ(context_.MasterId(), "o-anyone");
}

// Codes issued on many threads at once, one sender each: every sender gets a
// code of its own, and each binds its sender.
TEST_F(DispatchTest, CodesAskedForOnManyThreadsEachBindTheirSender) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] { Group("issuer" + std::to_string(t), "#设置主人"); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) {
    const std::string sender = "issuer" + std::to_string(t);
    EXPECT_EQ(Group(sender, "#设置主人" + CodeOf(sender)), 1);
    EXPECT_EQ(context_.MasterId(), sender);
  }
}

}  // namespace
}  // namespace tovrel
