#include "commands/broadcast/worker.h"

#include <string>

#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/schedule.h"
#include "commands/broadcast/send_reply.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

// The thread's only argument.
struct WorkerStart {
  std::shared_ptr<BroadcastRun> run;
  std::size_t index;
  std::uint64_t slot;
};

// The worker entry. No exception may leave a thread routine; the run goes
// before the slot does, which is the thread's last act here.
void BroadcastWorkerEntry(void* argument) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
  std::shared_ptr<BroadcastRun> run = std::move(start->run);
  const std::size_t index = start->index;
  const std::uint64_t slot = start->slot;
  start.reset();
  BroadcastRegistry& registry = run->context().Broadcasts();
  {
    const BroadcastRegistry::WorkerScope scope(registry);
    try {
      BroadcastWorker(*run, index);
    } catch (...) {
      try {
        run->Fail(index, kWorkerFaultWhy);
      } catch (...) {
        // Out of memory even for that: the count stays short, the host stays up.
      }
    }
    run.reset();
  }
  registry.workers().WorkerDone(slot);
}

}  // namespace

bool StartBroadcastWorker(const std::shared_ptr<BroadcastRun>& run, std::size_t index, std::uint64_t slot) {
  CommandContext& context = run->context();
  auto start = std::make_unique<WorkerStart>(WorkerStart{run, index, slot});
  ThreadHandle thread;
  if (!context.System().StartThread(&BroadcastWorkerEntry, start.get(), &thread)) return false;
  start.release();  // the thread's now
  context.Broadcasts().workers().Attach(slot, std::move(thread));
  return true;
}

void BroadcastWorker(BroadcastRun& run, std::size_t index) {
  const Broadcast& broadcast = run.broadcast();
  const std::string& target = run.target(index);
  CommandContext& context = run.context();
  const HostApi& host = context.Host();
  for (;;) {
    if (!run.BeginAttempt(index)) {
      run.Complete(index, TargetResult::kStopped);  // a stopped run sends no more
      return;
    }
    const std::string reply =
        broadcast.kind == BroadcastKind::kGroups
            ? host.SendGroupMarkdown(target, {}, broadcast.templateId, broadcast.params, broadcast.keyboard, {})
            : host.SendPrivateMarkdown(target, {}, broadcast.templateId, broadcast.params, broadcast.keyboard, {});
    const bool done = run.EndAttempt(index, ReadSendReply(reply));
    const std::uint32_t wait = done ? kWaitAfterSendMs : RetryWaitMs(SendMode::kMarkdown, run.Attempts(index));
    context.System().Wait(wait, run.stopSignal(), true);
    if (done) return;
  }
}

}  // namespace tovrel
