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
  Turn turn;
};

// The worker entry. No exception may leave a thread routine; the run goes
// before the slot does, which is the thread's last act here.
void BroadcastWorkerEntry(void* argument) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
  std::shared_ptr<BroadcastRun> run = std::move(start->run);
  const std::size_t index = start->index;
  const std::uint64_t slot = start->slot;
  const Turn turn = start->turn;
  start.reset();
  BroadcastRegistry& registry = run->context().Broadcasts();
  {
    const BroadcastRegistry::WorkerScope scope(registry);
    try {
      BroadcastWorker(*run, index, turn);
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

bool StartBroadcastWorker(const std::shared_ptr<BroadcastRun>& run, std::size_t index, std::uint64_t slot, Turn turn) {
  CommandContext& context = run->context();
  auto start = std::make_unique<WorkerStart>(WorkerStart{run, index, slot, turn});
  ThreadHandle thread;
  if (!context.System().StartThread(&BroadcastWorkerEntry, start.get(), &thread)) return false;
  start.release();  // the thread's now
  context.Broadcasts().workers().Attach(slot, std::move(thread));
  return true;
}

void BroadcastWorker(BroadcastRun& run, std::size_t index, Turn turn) {
  const Broadcast& broadcast = run.broadcast();
  const std::string& target = run.target(index);
  CommandContext& context = run.context();
  const HostApi& host = context.Host();
  Env& system = context.System();
  Pacer& pacer = context.Broadcasts().pacer();
  for (;;) {
    if (!turn || !run.BeginAttempt(index)) {
      run.Complete(index, TargetResult::kStopped);  // a stopped run sends no more
      return;
    }
    const std::string reply =
        KindOf(broadcast.kind).sendMarkdown(host, target, broadcast.templateId, broadcast.params, broadcast.keyboard);
    const SendReply read = ReadSendReply(reply);
    pacer.RecordAnswer(turn, read.rateLimited, system.NowMicroseconds());
    if (run.EndAttempt(index, read)) {
      system.Wait(kWaitAfterSendMs, run.stopSignal(), true);
      return;
    }
    turn = pacer.TakeRetry(system, run.stopSignal(), WindowMessages::kDispatch);
  }
}

}  // namespace tovrel
