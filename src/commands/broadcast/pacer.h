// Pacer: the one pace of the bot's sends, shared by every broadcast under way
// (one per plug-in state, in the registry): the platform's limit is the
// bot's, not one broadcast's.
//
// Every send of a broadcast takes a turn here first: a target's first send
// (the plain-text loop's, a worker's start), and every repeat after a
// rate-limit answer. Two turns are at least the interval apart, which
// PaceRule (pace_rule.h) sets from the answers that the senders report with
// RecordAnswer: kShortestIntervalMs (schedule.h) on a platform that answers
// normally, wider under its limit.
//
// Order: a target answered with the rate-limit message reserves the first
// free turn at once (TakeRetry), while a target not tried yet takes a turn
// only when it is due and nobody has reserved it (TakeFirst). So a target
// that was refused goes before every target that was never tried, and the
// operator's targets receive the message close to the order of the list.
//
// A reserved turn whose sender is stopped before it comes is given back: the
// turns after it are not pushed back by it, so a stopped broadcast's retries
// do not delay the next broadcast.
//
// Waits are the context's clock's (platform/env.h): up to a turn that is
// near, a precise pause; further, a wait that the stop signal ends at once.
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <set>

#include "commands/broadcast/pace_rule.h"
#include "platform/locks.h"

namespace tovrel {

class Env;
class Event;

// What a sender's thread does with its window messages while it waits for
// a turn: a worker keeps its script engine's apartment alive (kDispatch).
enum class WindowMessages { kLeave, kDispatch };

struct Turn {
  std::uint64_t number = 0;  // 1, 2, ...; 0: no turn (the sender was stopped)
  std::int64_t at = 0;       // its time, on the clock's microseconds
  explicit operator bool() const { return number != 0; }
};

class Pacer {
 public:
  Pacer() = default;
  Pacer(const Pacer&) = delete;
  Pacer& operator=(const Pacer&) = delete;

  // A turn for a target's first send, no sooner than `notBefore` (the
  // clock's microseconds): waits until the next turn is due and not reserved,
  // and takes it then. No turn when `stop` is set before.
  Turn TakeFirst(Env& env, std::int64_t notBefore, const Event& stop, WindowMessages messages);
  // A turn to send again after a rate-limit answer: the first free turn,
  // reserved at once, then waited for. No turn when `stop` is set before.
  Turn TakeRetry(Env& env, const Event& stop, WindowMessages messages);
  // What the platform answered to the send of `turn`, read at `now`.
  void RecordAnswer(const Turn& turn, bool rateLimited, std::int64_t now);

  // The interval now, in whole milliseconds, and whether rate-limit answers widened it.
  std::uint32_t IntervalMilliseconds() const;
  bool Widened() const;

 private:
  // The time of the first turn not handed out. REQUIRES: mutex_ held.
  std::int64_t NextFreeLocked() const;
  // Hands out a turn at `at`. REQUIRES: mutex_ held.
  Turn HandOutLocked(std::int64_t at);

  mutable Mutex mutex_;
  PaceRule rule_;
  std::uint64_t turns_ = 0;   // handed out so far
  std::int64_t takenAt_ = 0;  // the latest time of a turn that was taken (not reserved ahead)
  // The times of the turns reserved by TakeRetry and not reached yet.
  std::multiset<std::int64_t> reserved_;
};

}  // namespace tovrel
