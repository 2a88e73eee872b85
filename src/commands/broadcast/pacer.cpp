#include "commands/broadcast/pacer.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/env.h"
#include "platform/event.h"

namespace tovrel {
namespace {

// Up to this close to its end a wait is a precise pause (the pauses between
// turns are kShortestIntervalMs, and a millisecond of lateness is 5 % of
// that); a longer
// wait first waits for the stop signal until that close.
constexpr std::int64_t kPreciseUs = 50000;

// Waits until `at` on the env's clock. False when `stop` is set first.
bool WaitUntil(Env& env, std::int64_t at, const Event& stop, WindowMessages messages) {
  for (;;) {
    if (stop.IsSet()) return false;
    const std::int64_t left = at - env.NowMicroseconds();
    if (left <= 0) return true;
    if (left <= kPreciseUs) {
      env.PauseUntil(at);
    } else {
      env.Wait(static_cast<std::uint32_t>((left - kPreciseUs) / 1000) + 1, stop, messages == WindowMessages::kDispatch);
    }
  }
}

}  // namespace

std::int64_t Pacer::NextFreeLocked() const {
  if (turns_ == 0) return std::numeric_limits<std::int64_t>::min();
  const std::int64_t latest = reserved_.empty() ? takenAt_ : std::max(takenAt_, *reserved_.rbegin());
  return latest + rule_.IntervalMicroseconds();
}

Turn Pacer::HandOutLocked(std::int64_t at) {
  takenAt_ = std::max(takenAt_, at);
  rule_.OnTurn(++turns_);
  return {turns_, at};
}

Turn Pacer::TakeFirst(Env& env, std::int64_t notBefore, const Event& stop, WindowMessages messages) {
  for (;;) {
    std::int64_t due;
    {
      std::lock_guard<Mutex> lock(mutex_);
      if (stop.IsSet()) return {};
      const std::int64_t next = NextFreeLocked();
      due = next > notBefore ? next : notBefore;
      const std::int64_t now = env.NowMicroseconds();
      // Taken now, not at `due`: a sender woken late sets the pace from when it sends.
      if (now >= due) return HandOutLocked(now);
    }
    if (!WaitUntil(env, due, stop, messages)) return {};
  }
}

Turn Pacer::TakeRetry(Env& env, const Event& stop, WindowMessages messages) {
  Turn turn;
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (stop.IsSet()) return {};
    const std::int64_t now = env.NowMicroseconds();
    const std::int64_t next = NextFreeLocked();
    const std::int64_t at = next > now ? next : now;
    rule_.OnTurn(++turns_);
    turn = {turns_, at};
    reserved_.insert(at);
  }
  const bool reached = WaitUntil(env, turn.at, stop, messages);
  std::lock_guard<Mutex> lock(mutex_);
  reserved_.erase(reserved_.find(turn.at));
  if (!reached) return {};  // given back: the turns after it need not wait for it
  takenAt_ = std::max(takenAt_, turn.at);
  return turn;
}

void Pacer::RecordAnswer(const Turn& turn, bool rateLimited, std::int64_t now) {
  std::lock_guard<Mutex> lock(mutex_);
  rule_.OnAnswer(turn.number, rateLimited, now);
}

std::uint32_t Pacer::IntervalMilliseconds() const {
  std::lock_guard<Mutex> lock(mutex_);
  return static_cast<std::uint32_t>((rule_.IntervalMicroseconds() + 500) / 1000);
}

bool Pacer::Widened() const {
  std::lock_guard<Mutex> lock(mutex_);
  return rule_.Widened();
}

}  // namespace tovrel
