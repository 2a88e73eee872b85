// Broadcast workers: in Markdown mode one thread per target, sending the
// broadcast's Markdown template message with its keyboard.
//
// A worker is started with its run and the index of its target, in the
// worker slot the dispatcher took for it (worker_slots.h), at the pacer's
// turn that the dispatcher took for its first send (pacer.h); everything it
// sends comes from the run's broadcast (broadcast.h): the target, the
// template ID and mode of the broadcast's start, the parameters and the
// keyboard. It sends at once, reads each reply (send_reply.h), tells the
// pacer what the platform answered, and waits while dispatching its window
// messages: kWaitAfterSendMs (schedule.h) after a send that is done, and
// after a rate-limit answer until the pacer's next free turn, which it
// reserves at once. Every attempt and the target's result go to the run: the
// worker stops sending when the run is stopped (waking from its wait at
// once), and gives the target up at the retry limit.
//
// Lifetime: the thread is started through the context's system services; in
// the plug-in each worker keeps the DLL loaded while it runs
// (platform/threads.h) and releases it as its last act, so the host may
// unload the plug-in meanwhile and the plug-in's state, which the DLL frees
// only when it is really unloaded, outlives every worker. The run's context
// must likewise outlive the worker (the plug-in's state does). A worker never
// runs on the calling thread: when no thread can be started,
// StartBroadcastWorker says so and the dispatcher tries again. A worker that
// fails inside (out of memory) records its target as failed.
//
// Thread contract: StartBroadcastWorker may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "commands/broadcast/pacer.h"

namespace tovrel {

class BroadcastRun;

// True when the worker's thread started (it then owns its slot); false when
// no thread could be made: nothing ran, the slot is still the caller's.
bool StartBroadcastWorker(const std::shared_ptr<BroadcastRun>& run, std::size_t index, std::uint64_t slot, Turn turn);

// A worker's whole run on the calling thread, its first send at `turn`.
void BroadcastWorker(BroadcastRun& run, std::size_t index, Turn turn);

}  // namespace tovrel
