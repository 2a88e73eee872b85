// Broadcast workers: one thread per target of a broadcast in Markdown mode,
// sending the Markdown template message with its keyboard.
//
// StartBroadcastWorker copies the job text (broadcast_job.h) into a zero-
// filled hand-off block of its length + 1 bytes and starts a thread on it,
// in the worker slot the dispatcher took for it (worker_slots.h); the block
// belongs to the thread, which copies the text out and frees the block. The
// worker sends to the job's last target with the current template ID of the
// context, reads the reply (send_reply.h), and waits while dispatching its
// window messages: 100 ms after a send that is done, and after a rate-limit
// answer the retry schedule's wait (100 ms, 200 ms, ... up to 5 s) before it
// sends again. Every attempt and the target's result go to the broadcast's
// run (broadcast_run.h): the worker stops sending when the run is stopped
// (waking from its wait at once), and gives the target up at the retry limit.
//
// Lifetime: each worker keeps the DLL loaded while it runs (platform/
// threads.h) and releases it as its last act, so the host may disable and
// unload the plug-in meanwhile: the worker finishes its send, and the
// plug-in's state, which the DLL frees only when it is really unloaded,
// outlives every worker. The context passed to StartBroadcastWorker must
// likewise outlive the worker (the plug-in's state does). A worker never runs
// on the calling thread: when no thread can be started, StartBroadcastWorker
// says so and the dispatcher tries again. A worker that fails inside (out of
// memory) records its target as failed.
//
// Thread contract: StartBroadcastWorker may be called from any thread. A
// worker uses the context's host API bridge and template ID, both safe to
// use from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "commands/command_context.h"

namespace tovrel {

class BroadcastRun;

enum class WorkerVariant {
  kGroup,   // HostApi::SendGroupMarkdown
  kFriend,  // HostApi::SendPrivateMarkdown
};

// What a worker is started with.
struct WorkerLaunch {
  WorkerVariant variant = WorkerVariant::kGroup;
  std::string_view job;  // copied before StartBroadcastWorker returns
  std::shared_ptr<BroadcastRun> run;
  std::size_t index = 0;   // the job's target in the run
  std::uint64_t slot = 0;  // the worker slot taken for it
};

// True when the worker's thread started (it then owns its slot); false when
// no thread could be made: nothing ran, the slot is still the caller's.
bool StartBroadcastWorker(CommandContext& context, const WorkerLaunch& launch);

// A worker's whole run on the calling thread. A job with fewer than four
// fields before its target sends nothing: the target fails.
void BroadcastWorker(CommandContext& context, WorkerVariant variant, std::string_view job, BroadcastRun& run,
                     std::size_t index);

}  // namespace tovrel
