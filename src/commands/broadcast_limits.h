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

}  // namespace tovrel
