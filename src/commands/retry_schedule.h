// How long a rate-limited send waits before it is repeated.
//
// The first repeat keeps the broadcasts' old cadence: at once in plain-text
// mode, after the worker's usual 100 ms wait in Markdown mode. From there the
// waits double, 100 ms, 200 ms, 400 ms ..., up to 5 s: in plain-text mode the
// second repeat waits 100 ms, in Markdown mode 200 ms. A target is given up
// once the rate-limit answer still comes back after the retry limit
// (broadcast_limits.h), counted from its first attempt.
//
// Thread-safe: pure functions.
#pragma once

#include <cstdint>

#include "commands/send_mode.h"

namespace tovrel {

inline constexpr std::uint32_t kLongestRetryWaitMs = 5000;

// The wait in milliseconds after attempt number `attempt` (1 = the first
// send) was answered with the rate-limit message.
std::uint32_t RetryWaitMs(SendMode mode, std::uint32_t attempt);

}  // namespace tovrel
