// The dispatcher of a broadcast: hands its targets out in order, one every
// kPauseBetweenTargetsMs (schedule.h), on the thread that started it.
//   - In plain-text mode it sends to each target itself: the broadcast's
//     plain text as a plain message; a rate-limit answer repeats it after the
//     retry schedule's waits until the target is sent or given up.
//   - In Markdown mode it starts each target's worker (worker.h) once fewer
//     than the worker limit are alive, the pause after the previous worker's
//     start; a thread that cannot be started is tried again after each pause,
//     and after kThreadStartPatienceMs the target fails.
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
