#include "commands/broadcast_worker.h"

#include <cstring>
#include <string>
#include <vector>

#include "commands/broadcast_command.h"
#include "commands/broadcast_job.h"
#include "commands/broadcast_registry.h"
#include "commands/broadcast_run.h"
#include "commands/retry_schedule.h"
#include "commands/send_reply.h"
#include "hostapi/host_api.h"
#include "platform/clock.h"
#include "platform/threads.h"

namespace tovrel {
namespace {

constexpr std::uint32_t kWaitAfterSendMs = 100;

// The thread's only argument.
struct WorkerHandOff {
  CommandContext* context;
  WorkerVariant variant;
  std::unique_ptr<char[]> block;  // the job text and its terminating zero
  std::shared_ptr<BroadcastRun> run;
  std::size_t index;
  std::uint64_t slot;
};

// The worker entry. No exception may leave a thread routine; the run goes
// before the slot does, which is the thread's last act here.
void BroadcastWorkerEntry(void* argument) {
  std::unique_ptr<WorkerHandOff> handOff(static_cast<WorkerHandOff*>(argument));
  CommandContext& context = *handOff->context;
  const std::uint64_t slot = handOff->slot;
  const std::size_t index = handOff->index;
  std::shared_ptr<BroadcastRun> run = std::move(handOff->run);
  try {
    const std::string job = handOff->block != nullptr ? std::string(handOff->block.get()) : std::string();
    const WorkerVariant variant = handOff->variant;
    handOff.reset();  // the block is released before the send
    BroadcastWorker(context, variant, job, *run, index);
  } catch (...) {
    try {
      if (run != nullptr) run->Fail(index, "的发送线程出错");
    } catch (...) {
      // Out of memory even for that: the count stays short, the host stays up.
    }
  }
  handOff.reset();
  run.reset();
  context.Broadcasts().workers().WorkerDone(slot);
}

}  // namespace

bool StartBroadcastWorker(CommandContext& context, const WorkerLaunch& launch) {
  auto handOff = std::make_unique<WorkerHandOff>();
  handOff->context = &context;
  handOff->variant = launch.variant;
  handOff->block = std::make_unique<char[]>(launch.job.size() + 1);  // zero-filled
  std::memcpy(handOff->block.get(), launch.job.data(), launch.job.size());
  handOff->run = launch.run;
  handOff->index = launch.index;
  handOff->slot = launch.slot;
  ThreadHandle thread;
  if (!StartDetachedThread(&BroadcastWorkerEntry, handOff.get(), &thread)) return false;
  handOff.release();  // the thread's now
  context.Broadcasts().workers().Attach(launch.slot, std::move(thread));
  return true;
}

void BroadcastWorker(CommandContext& context, WorkerVariant variant, std::string_view jobText, BroadcastRun& run,
                     std::size_t index) {
  const std::optional<WorkerJob> job = ParseBroadcastJob(jobText);
  if (!job) {
    run.Fail(index, "的任务不完整");
    return;
  }
  const std::vector<std::string> params = MarkdownParams(job->title, job->data1, job->data2);
  const HostApi& host = context.Host();
  for (;;) {
    if (!run.BeginAttempt(index)) {
      run.Complete(index, TargetResult::kStopped);  // a stopped run sends no more
      return;
    }
    const std::string templateId = context.TemplateId();  // read afresh at every send
    const std::string reply = variant == WorkerVariant::kGroup
                                  ? host.SendGroupMarkdown(job->target, {}, templateId, params, job->keyboard, {})
                                  : host.SendPrivateMarkdown(job->target, {}, templateId, params, job->keyboard, {});
    const bool done = run.EndAttempt(index, ReadSendReply(reply));
    const std::uint32_t wait = done ? kWaitAfterSendMs : RetryWaitMs(SendMode::kMarkdown, run.Attempts(index));
    WaitProcessingMessages(wait, run.stopSignal());
    if (done) return;
  }
}

}  // namespace tovrel
