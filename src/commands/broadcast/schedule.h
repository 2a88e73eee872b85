// The timing of a broadcast: every number of its pace, its retries and its
// ends, stated here once.
//
// Pace: each target starts kPauseBetweenTargetsMs after the one before; in
// Markdown mode measured from the previous worker's start, so that starting a
// worker (the plug-in's own work) is inside the 20 ms, not added to it. A
// worker waits kWaitAfterSendMs after a send that is done before it ends.
//
// Retries: a send answered with the rate-limit message is repeated after
// RetryWaitMs. The first repeat keeps the broadcasts' old cadence: at once in
// plain-text mode, after the worker's usual 100 ms wait in Markdown mode.
// From there the waits double, 100 ms, 200 ms, 400 ms ..., up to
// kLongestRetryWaitMs: in plain-text mode the second repeat waits 100 ms, in
// Markdown mode 200 ms. A target is given up once the rate-limit answer still
// comes back after the retry limit (broadcast_limits.h), counted from its
// first attempt; kGiveUpsThatStop targets given up in a row, with none sent
// between them, mean the platform refuses the whole broadcast.
//
// Threads: a worker's thread that cannot be started is tried again after each
// pause for kThreadStartPatienceMs, then the target fails.
//
// Ends: "停止群发" waits kStopWaitMs for the sends in progress before it
// answers; Disable and Uninit wait kEndWaitMs for every broadcast thread.
//
// Thread-safe: constants and pure functions.
#pragma once

#include <cstdint>

#include "commands/send_mode.h"

namespace tovrel {

inline constexpr std::uint32_t kPauseBetweenTargetsMs = 20;
inline constexpr std::uint32_t kWaitAfterSendMs = 100;
inline constexpr std::uint32_t kFirstRetryWaitMs = 100;
inline constexpr std::uint32_t kLongestRetryWaitMs = 5000;
inline constexpr std::uint32_t kGiveUpsThatStop = 3;
inline constexpr std::uint32_t kThreadStartPatienceMs = 5000;
inline constexpr std::uint32_t kStopWaitMs = 15000;
inline constexpr std::uint32_t kEndWaitMs = 15000;

// The wait in milliseconds after attempt number `attempt` (1 = the first
// send) was answered with the rate-limit message.
std::uint32_t RetryWaitMs(SendMode mode, std::uint32_t attempt);

}  // namespace tovrel
