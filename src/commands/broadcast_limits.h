// The limits that keep a broadcast from running on without end, as config.ini
// sets them under [群发]:
//   重试上限秒数  a target still answered with the rate-limit message this
//                many seconds after its first attempt is given up (300);
//   最多线程数    at most this many worker threads are alive at once, all
//                broadcasts together (64);
//   撤回时限秒数  a message of a broadcast can be recalled for this many
//                seconds after it was sent (120: the platform's window).
// A missing, empty, non-numeric, zero or negative value takes the default.
//
// Thread-safe: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrel {

inline constexpr std::uint32_t kDefaultRetryLimitSeconds = 300;
inline constexpr std::uint32_t kDefaultMaxWorkers = 64;
inline constexpr std::uint32_t kDefaultRecallWindowSeconds = 120;

struct BroadcastLimits {
  std::uint32_t retryLimitSeconds = kDefaultRetryLimitSeconds;
  std::uint32_t maxWorkers = kDefaultMaxWorkers;
  std::uint32_t recallWindowSeconds = kDefaultRecallWindowSeconds;
};

// text as a positive decimal integer (digits only, at most 2^31 - 1), or
// fallback when it is anything else.
std::uint32_t PositiveSetting(std::string_view text, std::uint32_t fallback);

// What the settings window accepts for each value; config.ini edited by hand
// may hold any positive value (PositiveSetting).
struct LimitRange {
  std::uint32_t least;
  std::uint32_t most;
};
inline constexpr LimitRange kRetryLimitRange{1, 86400};  // a day
inline constexpr LimitRange kMaxWorkersRange{1, 1000};   // threads of a 32-bit host
inline constexpr LimitRange kRecallWindowRange{1, 120};  // no longer than the platform's window

// text (GBK) as a whole number in range, read as people type it: white space
// (half or full width) at either end is ignored and full-width digits count
// as digits. Nothing for anything else: empty, a sign, a point, letters, a
// number out of range.
std::optional<std::uint32_t> WholeNumberIn(std::string_view text, LimitRange range);

}  // namespace tovrel
