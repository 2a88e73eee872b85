// The timing of a broadcast: every number of its pace, its retries and its
// ends, stated here once.
//
// Pace: every send of every broadcast takes its turn from the one pacer
// (pacer.h); two turns are the pacer's interval apart. The interval is
// kShortestIntervalMs on a platform that answers normally, and never less:
// each target starts that long after the one before; in plain-text mode
// after the previous send returned, in Markdown mode after the previous
// worker's start, so that starting a worker (the plug-in's own work) is
// inside the interval, not added to it. Rate-limit answers widen the interval up
// to kLongestIntervalMs, successes narrow it again (pace_rule.h: a widening
// cuts the send rate to kCutFactor of what it was, and the rate grows back
// along a cubic of the time since, kRegrowth sends per second per second
// cubed). A worker waits kWaitAfterSendMs after a send that is done before it
// ends.
//
// Retries: a send answered with the rate-limit message is repeated at the
// pacer's next free turn, before any target not tried yet. A target is given
// up once the rate-limit answer still comes back after the retry limit
// (broadcast_limits.h), counted from its first attempt; kGiveUpsThatStop
// targets given up in a row, with none sent between them, mean the platform
// refuses the whole broadcast.
//
// Threads: a worker's thread that cannot be started is tried again at the
// pacer's next turn for kThreadStartPatienceMs, then the target fails.
//
// Recalls ("撤回群发", recall.h) are no sends and take no turn of the
// pacer: one every kRecallIntervalMs, on the recall's own clock.
//
// Ends: "停止群发" waits kStopWaitMs for the sends in progress before it
// answers; Disable and Uninit wait kEndWaitMs for every broadcast thread.
//
// Thread-safe: constants.
#pragma once

#include <cstdint>

namespace tovrel {

inline constexpr std::uint32_t kShortestIntervalMs = 20;
inline constexpr std::uint32_t kLongestIntervalMs = 1000;
inline constexpr double kCutFactor = 0.7;
inline constexpr double kRegrowth = 1.0;
inline constexpr std::uint32_t kWaitAfterSendMs = 100;
inline constexpr std::uint32_t kGiveUpsThatStop = 3;
inline constexpr std::uint32_t kThreadStartPatienceMs = 5000;
inline constexpr std::uint32_t kRecallIntervalMs = 20;
inline constexpr std::uint32_t kStopWaitMs = 15000;
inline constexpr std::uint32_t kEndWaitMs = 15000;

}  // namespace tovrel
