// The one pace of the bot's sends, natively: the rule that sets the interval
// from the platform's answers (widens under refusals, narrows under
// successes, never below 20 ms, one cut for the burst that was in flight),
// the order of turns (a repeat before a target not tried yet, on two threads),
// a late sender's turn, and the pacer
// on the fake clock (fake_env.h) against platforms that limit: a token
// bucket kept near its floor with few refusals, and a minute of refusals
// followed by a lift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "commands/broadcast/pace_rule.h"
#include "commands/broadcast/pacer.h"
#include "fake_env.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/locks.h"

namespace tovrel {
namespace {

constexpr std::int64_t kMs = 1000;  // microseconds
constexpr std::int64_t kSecond = 1000 * kMs;
constexpr std::int64_t kShortest = 20 * kMs;

// --- The rule on explicit times ------------------------------------------------

// Hands out turn after turn, `apart` microseconds from each other, each
// answered at once; returns the time after the last.
std::int64_t Answer(PaceRule& rule, std::uint64_t& turn, std::int64_t now, int count, bool rateLimited) {
  for (int i = 0; i < count; ++i) {
    rule.OnTurn(++turn);
    rule.OnAnswer(turn, rateLimited, now);
    now += rule.IntervalMicroseconds();
  }
  return now;
}

TEST(PaceRuleTest, RefusalsWidenSuccessesNarrowAndNothingGoesBelowTwentyMilliseconds) {
  PaceRule rule;
  std::uint64_t turn = 0;
  std::int64_t now = 0;
  EXPECT_EQ(rule.IntervalMicroseconds(), kShortest);
  now = Answer(rule, turn, now, 200, false);
  EXPECT_EQ(rule.IntervalMicroseconds(), kShortest) << "a platform that answers normally keeps the pace";
  EXPECT_FALSE(rule.Widened());

  // Each refusal of a send taken after the last cut widens, up to 1 s.
  std::int64_t before = rule.IntervalMicroseconds();
  for (int i = 0; i < 20; ++i) {
    now = Answer(rule, turn, now, 1, true);
    EXPECT_GE(rule.IntervalMicroseconds(), std::min(before * 14 / 10, kSecond)) << i;
    before = rule.IntervalMicroseconds();
  }
  EXPECT_EQ(rule.IntervalMicroseconds(), kSecond);
  EXPECT_TRUE(rule.Widened());

  // Successes narrow it again, never widening, down to 20 ms and not below.
  int successes = 0;
  while (rule.IntervalMicroseconds() > kShortest && successes < 10000) {
    before = rule.IntervalMicroseconds();
    now = Answer(rule, turn, now, 1, false);
    EXPECT_LE(rule.IntervalMicroseconds(), before) << successes;
    ++successes;
  }
  EXPECT_EQ(rule.IntervalMicroseconds(), kShortest);
  Answer(rule, turn, now, 500, false);
  EXPECT_EQ(rule.IntervalMicroseconds(), kShortest);
  EXPECT_FALSE(rule.Widened());
}

// Close after a cut the rate comes back slowly (below where the platform
// refused), near that rate hardly at all, and beyond it ever faster.
TEST(PaceRuleTest, TheRateReturnsSlowlyNearTheRefusalAndFastBeyondIt) {
  PaceRule rule;
  std::int64_t refused = 0;                 // the interval of the sends that the last cut answered
  for (std::uint64_t t = 1; t <= 5; ++t) {  // five cuts in a row at time 0: 20 ms -> 119 ms
    refused = rule.IntervalMicroseconds();
    rule.OnTurn(t);
    rule.OnAnswer(t, true, 0);
  }
  const std::int64_t cutTo = rule.IntervalMicroseconds();
  EXPECT_GT(cutTo, refused * 13 / 10);
  auto intervalAt = [&](std::int64_t t) {  // after one success at t
    PaceRule copy = rule;
    copy.OnTurn(6);
    copy.OnAnswer(6, false, t);
    return copy.IntervalMicroseconds();
  };
  EXPECT_GT(cutTo - intervalAt(500 * kMs), 20 * kMs) << "quickly out of the cut";
  EXPECT_GT(intervalAt(1 * kSecond), refused) << "a second on, still below the refused rate";
  EXPECT_LT(intervalAt(1 * kSecond) - intervalAt(2 * kSecond), 5 * kMs) << "flat near it";
  EXPECT_LT(intervalAt(4 * kSecond), refused / 2) << "fast beyond it";
  EXPECT_EQ(intervalAt(6 * kSecond), kShortest);
}

// The answers of sends that were in flight when the limit began cost one cut,
// however many they are; a send taken after the cut counts again.
TEST(PaceRuleTest, TheBurstInFlightWhenTheLimitBeganCostsOneCut) {
  PaceRule rule;
  for (std::uint64_t t = 1; t <= 10; ++t) rule.OnTurn(t);  // ten sends under way
  rule.OnAnswer(1, true, 0);
  const std::int64_t once = rule.IntervalMicroseconds();
  EXPECT_GT(once, kShortest);
  for (std::uint64_t t = 2; t <= 10; ++t) rule.OnAnswer(t, true, t * kMs);
  EXPECT_EQ(rule.IntervalMicroseconds(), once);
  rule.OnTurn(11);
  rule.OnAnswer(11, true, 40 * kMs);
  EXPECT_GT(rule.IntervalMicroseconds(), once);
}

// --- The pacer on the fake clock --------------------------------------------------

// A repeat reserves the next free turn at once, ahead of a target not tried
// yet that is already waiting for that turn: the untried sender, held inside
// its wait until the repeat is waiting too, finds the turn taken and gets
// the one after it.
TEST(PacerTest, ARepeatGoesBeforeATargetNotTriedYet) {
  fakehost::FakeEnv env;
  Pacer pacer;
  Event stop;
  // Widened to its longest by refusals, so that the waits for a turn are long ones.
  Turn turn = pacer.TakeFirst(env, 0, stop, WindowMessages::kLeave);
  for (int i = 0; i < 30; ++i) {
    pacer.RecordAnswer(turn, true, env.NowMicroseconds());
    turn = pacer.TakeRetry(env, stop, WindowMessages::kLeave);
  }
  pacer.RecordAnswer(turn, true, env.NowMicroseconds());
  const std::int64_t interval = std::int64_t{pacer.IntervalMilliseconds()} * kMs;
  ASSERT_EQ(interval, kSecond);

  enum class Role { kOther, kUntried, kRepeat };
  static thread_local Role role = Role::kOther;
  Mutex mutex;
  ConditionVariable changed;
  // Waits on `changed` until `done` holds, at most 10 s of real time.
  const auto until = [&](std::unique_lock<Mutex>& lock, const bool& done) {
    const std::int64_t deadline = MonotonicMicroseconds() + 10 * kSecond;
    while (!done && MonotonicMicroseconds() < deadline) changed.WaitFor(lock, 10);
  };
  bool repeatWaiting = false;
  bool releaseRepeat = false;
  int untriedWaits = 0;
  Turn untried;
  Turn repeat;
  std::jthread repeatThread;
  const auto release = [&] {
    std::lock_guard<Mutex> lock(mutex);
    releaseRepeat = true;
    changed.NotifyAll();
  };
  env.OnWait([&](std::uint32_t) {
    std::unique_lock<Mutex> lock(mutex);
    if (role == Role::kRepeat) {  // held until the untried sender has gone on
      repeatWaiting = true;
      changed.NotifyAll();
      until(lock, releaseRepeat);
    } else if (role == Role::kUntried && ++untriedWaits == 1) {
      repeatThread = std::jthread([&] {
        role = Role::kRepeat;
        repeat = pacer.TakeRetry(env, stop, WindowMessages::kLeave);
      });
      until(lock, repeatWaiting);
    } else if (role == Role::kUntried) {
      releaseRepeat = true;
      changed.NotifyAll();
    }
  });
  std::jthread([&] {
    role = Role::kUntried;
    untried = pacer.TakeFirst(env, 0, stop, WindowMessages::kLeave);
  }).join();
  release();
  repeatThread = {};  // joins it
  env.OnWait(nullptr);
  ASSERT_TRUE(repeat);
  ASSERT_TRUE(untried);
  EXPECT_EQ(repeat.number, turn.number + 1);
  EXPECT_EQ(untried.number, turn.number + 2);
  EXPECT_EQ(repeat.at - turn.at, interval);
  EXPECT_EQ(untried.at - repeat.at, interval);

  stop.Set();
  EXPECT_FALSE(pacer.TakeFirst(env, 0, stop, WindowMessages::kLeave));
  EXPECT_FALSE(pacer.TakeRetry(env, stop, WindowMessages::kLeave));
}

// A sender that comes to its turn late (its thread ran late) takes it when
// it sends, and the pace counts from then: the next turn is the interval
// after the late one, not after when it was due.
TEST(PacerTest, ALateSenderSetsThePaceFromWhenItSends) {
  fakehost::FakeEnv env;
  Pacer pacer;
  Event stop;
  const Turn first = pacer.TakeFirst(env, 0, stop, WindowMessages::kLeave);
  env.PauseUntil(first.at + kShortest + 100 * kMs);
  const Turn late = pacer.TakeFirst(env, first.at + kShortest, stop, WindowMessages::kLeave);
  EXPECT_EQ(late.at, env.NowMicroseconds());
  const Turn next = pacer.TakeFirst(env, 0, stop, WindowMessages::kLeave);
  EXPECT_EQ(next.at - late.at, kShortest);
}

// A platform with a token bucket: `rate` sends a second, `burst` at once.
class TokenBucket {
 public:
  TokenBucket(double rate, double burst, std::int64_t now) : rate_(rate), burst_(burst), tokens_(burst), at_(now) {}
  bool Take(std::int64_t now) {
    if (now > at_) {
      tokens_ = std::min(burst_, tokens_ + rate_ * static_cast<double>(now - at_) / kSecond);
      at_ = now;
    }
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double rate_, burst_, tokens_;
  std::int64_t at_;
};

struct Sent {
  std::int64_t lastDelivery = 0;
  int refusals = 0;
};

// Sends to `targets` targets one after another as the plain-text loop does,
// each answered by `accepts` at its turn; a refused target is repeated at its
// retry turn. `onTurn` sees every turn.
Sent SendAll(fakehost::FakeEnv& env, Pacer& pacer, int targets, const std::function<bool(std::int64_t)>& accepts,
             const std::function<void(const Turn&)>& onTurn = {}) {
  Event stop;
  Sent sent;
  for (int i = 0; i < targets; ++i) {
    Turn turn = pacer.TakeFirst(env, env.NowMicroseconds() + kShortest, stop, WindowMessages::kLeave);
    for (;;) {
      if (onTurn) onTurn(turn);
      const bool ok = accepts(turn.at);
      pacer.RecordAnswer(turn, !ok, env.NowMicroseconds());
      if (ok) break;
      ++sent.refusals;
      turn = pacer.TakeRetry(env, stop, WindowMessages::kLeave);
    }
    sent.lastDelivery = turn.at;
  }
  return sent;
}

// Near the platform's floor, max(N x 20 ms, (N - burst) / rate), with few
// rate-limit answers per target, at rates below the pace of 50 a second; at
// a rate above it, the pace alone and no refusal.
TEST(PacerTest, ATokenBucketPlatformIsReachedNearItsFloorWithFewRefusals) {
  constexpr int kTargets = 1000;
  constexpr double kBurst = 20;
  for (const double rate : {10.0, 25.0, 40.0, 100.0}) {
    SCOPED_TRACE(rate);
    fakehost::FakeEnv env;
    Pacer pacer;
    const std::int64_t start = env.NowMicroseconds();
    TokenBucket platform(rate, kBurst, start);
    const Sent sent = SendAll(env, pacer, kTargets, [&](std::int64_t at) { return platform.Take(at); });
    const double floor = std::max(kTargets * 0.020, (kTargets - kBurst) / rate);
    const double seconds = static_cast<double>(sent.lastDelivery - start) / kSecond;
    EXPECT_LE(seconds, 1.10 * floor) << seconds << " s, floor " << floor << " s";
    EXPECT_LE(sent.refusals, kTargets * 15 / 100);
    if (rate > 50) {
      EXPECT_EQ(sent.refusals, 0);
    }
  }
}

// A minute of nothing but refusals, then a platform without a limit: at most
// about a try a second while refused, and the pace back at 20 ms within 5 s
// of the lift.
TEST(PacerTest, AfterAMinuteOfRefusalsThePaceIsBackWithinFiveSecondsOfTheLift) {
  fakehost::FakeEnv env;
  Pacer pacer;
  const std::int64_t liftAt = env.NowMicroseconds() + 60 * kSecond;
  int refusedTurns = 0;
  std::int64_t backAt = 0;
  std::int64_t previous = 0;
  SendAll(
      env, pacer, 300, [&](std::int64_t at) { return at >= liftAt; },
      [&](const Turn& turn) {
        if (turn.at < liftAt) ++refusedTurns;
        if (backAt == 0 && turn.at >= liftAt && turn.at - previous <= kShortest) backAt = previous;
        previous = turn.at;
      });
  EXPECT_LE(refusedTurns, 60 + 15);  // the widening's first seconds, then one a second
  ASSERT_GT(backAt, 0);
  EXPECT_LE(backAt - liftAt, 5 * kSecond);
}

}  // namespace
}  // namespace tovrel
