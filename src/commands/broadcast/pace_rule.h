// PaceRule: how far apart the bot's sends go, from the platform's answers.
//
// The platform limits how fast the bot may send, with a token bucket or a
// window: a send beyond the limit is answered with the rate-limit message,
// and the limit is the same whoever of the bot's broadcasts sends. So the
// interval between two sends is one number for the bot (the pacer's, pacer.h),
// set here from what the answers say:
//   - It starts at kShortestIntervalMs and never goes below it: a platform
//     that answers normally sees kShortestIntervalMs between sends, exactly.
//   - A rate-limit answer cuts the send rate R (one over the interval) to
//     kCutFactor R, and remembers the rate it cut from as the ceiling W.
//   - Every success then sets the rate to W + kRegrowth (t - K)^3, t the
//     seconds since the cut, K the time at which that reaches W again
//     (numbers: schedule.h). The interval is kept between kShortestIntervalMs
//     and kLongestIntervalMs.
//   - A rate-limit answer to a send whose turn was handed out before the last
//     cut changes nothing: it was in flight when the limit began, and the
//     cut has answered it already. So the burst of answers that were under
//     way when the platform started refusing (every send of the last round
//     trip, every retry already waiting for its turn) costs one cut, not one
//     each.
//
// Why this rule (the cut and the cubic regrowth of congestion control):
//   - Cutting by a factor, not to a guess, reacts in proportion: 20 ms (the shortest)
//     becomes 29 ms, and a platform that allows 10 sends a second is reached
//     from 50 after five cuts, each one round trip after the one before.
//   - Below the ceiling the sends go slower than the platform last allowed,
//     so a token bucket fills up again; the rate returns to W slowly, close
//     to it, where the next refusal is likely, and the bucket's tokens saved
//     meanwhile are spent on the way above W. A platform with a bucket loses
//     nothing to this (the time to reach everyone stays at the platform's
//     floor), and the refusals come seconds apart instead of one per send.
//   - Past W without a refusal the rate grows ever faster: the limit may have
//     been lifted. After any length of refusals (the interval at
//     kLongestIntervalMs, one try a second) the interval is back at the shortest
//     4.4 s after the last refusal, whenever the platform's limit lifts.
//   - Time, not the count of sends, drives the regrowth: a lifted limit is
//     noticed as soon at one send a second as at fifty.
//
// Times are microseconds on the caller's clock; rates are sends per second.
//
// Thread-compatible: a plain value; the pacer holds it under its lock.
#pragma once

#include <cstdint>

namespace tovrel {

class PaceRule {
 public:
  PaceRule();

  // The interval between two turns now, in microseconds.
  std::int64_t IntervalMicroseconds() const { return interval_; }
  // True when rate-limit answers have widened it.
  bool Widened() const;

  // Turn number `turn` (1, 2, ... in the order they are handed out) is handed out.
  void OnTurn(std::uint64_t turn);
  // The answer to the send of that turn, read at `now`.
  void OnAnswer(std::uint64_t turn, bool rateLimited, std::int64_t now);

 private:
  void SetRate(double sendsPerSecond);

  std::int64_t interval_;
  std::uint64_t lastTurn_ = 0;  // the latest turn handed out
  std::uint64_t cutTurn_ = 0;   // the turns up to this one were in flight at the last cut
  bool cut_ = false;            // rate-limit answers have cut the rate at least once
  std::int64_t cutAt_ = 0;
  double ceiling_ = 0;        // W: the rate the last cut cut from
  double regrowSeconds_ = 0;  // K: the time after the cut at which the rate is W again
};

}  // namespace tovrel
