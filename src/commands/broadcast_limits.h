// The limits that keep a broadcast from running on without end, as config.ini
// sets them under [群发], and the one table of those settings (kLimitSettings):
// Enable reads it, the settings window shows and saves it, 群发帮助 names it.
// A missing, empty, non-numeric, zero or negative value takes the default.
//
// Thread-safe: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrel {

// How long the platform lets a bot recall its own message.
inline constexpr std::uint32_t kPlatformRecallWindowSeconds = 120;

inline constexpr std::uint32_t kDefaultRetryLimitSeconds = 300;
inline constexpr std::uint32_t kDefaultMaxWorkers = 64;
inline constexpr std::uint32_t kDefaultRecallWindowSeconds = kPlatformRecallWindowSeconds;

struct BroadcastLimits {
  // A target still answered with the rate-limit message this many seconds
  // after its first attempt is given up.
  std::uint32_t retryLimitSeconds = kDefaultRetryLimitSeconds;
  // At most this many worker threads are alive at once, all broadcasts together.
  std::uint32_t maxWorkers = kDefaultMaxWorkers;
  // A broadcast's message can be recalled for this many seconds after it was sent.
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
inline constexpr LimitRange kRecallWindowRange{1, kPlatformRecallWindowSeconds};

// text (GBK) as a whole number in range, read as people type it: white space
// (half or full width) at either end is ignored and full-width digits count
// as digits. Nothing for anything else: empty, a sign, a point, letters, a
// number out of range.
std::optional<std::uint32_t> WholeNumberIn(std::string_view text, LimitRange range);

// config.ini's section of the limits.
inline constexpr const char* kBroadcastSection = "群发";

// One limit of [群发]: its key (GBK, also its caption in the settings window
// and in 群发帮助), what the window accepts, its default, and where
// BroadcastLimits holds it.
struct LimitSetting {
  const char* key;
  LimitRange range;
  std::uint32_t defaultValue;
  std::uint32_t BroadcastLimits::*value;
};
inline constexpr LimitSetting kLimitSettings[] = {
    {"重试上限秒数", kRetryLimitRange, kDefaultRetryLimitSeconds, &BroadcastLimits::retryLimitSeconds},
    {"最多线程数", kMaxWorkersRange, kDefaultMaxWorkers, &BroadcastLimits::maxWorkers},
    {"撤回时限秒数", kRecallWindowRange, kDefaultRecallWindowSeconds, &BroadcastLimits::recallWindowSeconds},
};

// The limits as config.ini holds them, `read(key)` giving a key's text of
// [群发] (empty when absent).
template <typename Read>
BroadcastLimits ReadBroadcastLimits(Read read) {
  BroadcastLimits limits;
  for (const LimitSetting& setting : kLimitSettings) {
    limits.*setting.value = PositiveSetting(read(setting.key), setting.defaultValue);
  }
  return limits;
}

}  // namespace tovrel
