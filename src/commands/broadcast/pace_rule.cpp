#include "commands/broadcast/pace_rule.h"

#include <algorithm>
#include <cmath>

#include "commands/broadcast/schedule.h"

namespace tovrel {
namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr std::int64_t kShortestUs = std::int64_t{kShortestIntervalMs} * 1000;
constexpr std::int64_t kLongestUs = std::int64_t{kLongestIntervalMs} * 1000;

}  // namespace

PaceRule::PaceRule() : interval_(kShortestUs) {}

bool PaceRule::Widened() const { return interval_ > kShortestUs; }

void PaceRule::OnTurn(std::uint64_t turn) { lastTurn_ = std::max(lastTurn_, turn); }

void PaceRule::OnAnswer(std::uint64_t turn, bool rateLimited, std::int64_t now) {
  if (rateLimited) {
    if (cut_ && turn <= cutTurn_) return;  // in flight when the last cut came
    cut_ = true;
    cutTurn_ = lastTurn_;
    cutAt_ = now;
    ceiling_ = kMicrosecondsPerSecond / static_cast<double>(interval_);
    regrowSeconds_ = std::cbrt(ceiling_ * (1 - kCutFactor) / kRegrowth);
    SetRate(kCutFactor * ceiling_);
    return;
  }
  if (!cut_) return;  // never cut: the shortest interval already
  const double t = static_cast<double>(std::max<std::int64_t>(now - cutAt_, 0)) / kMicrosecondsPerSecond;
  const double beyond = t - regrowSeconds_;
  SetRate(ceiling_ + kRegrowth * beyond * beyond * beyond);
}

void PaceRule::SetRate(double sendsPerSecond) {
  const double longestRate = kMicrosecondsPerSecond / static_cast<double>(kLongestUs);
  if (!(sendsPerSecond > longestRate)) {  // also NaN
    interval_ = kLongestUs;
    return;
  }
  const double us = kMicrosecondsPerSecond / sendsPerSecond;
  interval_ =
      us <= static_cast<double>(kShortestUs) ? kShortestUs : std::min<std::int64_t>(kLongestUs, std::llround(us));
}

}  // namespace tovrel
