// The dispatcher of a broadcast: hands its targets out in order, each at a
// turn of the pacer (pacer.h), on the thread that started it.
//   - In plain-text mode it sends to each target itself: the broadcast's
//     plain text as a plain message, at a turn no sooner than
//     kShortestIntervalMs (schedule.h) after the previous send returned; a
//     rate-limit answer repeats it at the pacer's next free turn until the
//     target is sent or given up.
//   - In Markdown mode it starts each target's worker (worker.h) at a turn,
//     once fewer than the worker limit are alive; the worker sends at once
//     and takes its repeats' turns itself. A thread that cannot be started is
//     tried again at the next turn, and after kThreadStartPatienceMs the
//     target fails.
// A stop ends the handing out: the targets not handed out are recorded as
// stopped. Should the dispatching thread fail inside (out of memory), they
// are recorded as failed before the failure goes on, so that the run still
// finishes.
//
// Thread contract: runs on the thread that started the broadcast (the host's
// calling thread), for the whole dispatch.
#pragma once

#include <memory>

namespace tovrel {

class BroadcastRun;

// Hands every target of the run out. True when it ran through all of them,
// false when the run was stopped first.
bool DispatchTargets(const std::shared_ptr<BroadcastRun>& run);

}  // namespace tovrel
