#include "commands/broadcast_worker.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/broadcast_command.h"
#include "commands/broadcast_job.h"
#include "commands/rate_limit_reader.h"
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
};

// The worker entry. No exception may leave a thread routine.
void BroadcastWorkerEntry(void* argument) {
  std::unique_ptr<WorkerHandOff> handOff(static_cast<WorkerHandOff*>(argument));
  try {
    const std::string job = handOff->block != nullptr ? std::string(handOff->block.get()) : std::string();
    CommandContext& context = *handOff->context;
    const WorkerVariant variant = handOff->variant;
    handOff.reset();  // the block is released before the send
    BroadcastWorker(context, variant, job);
  } catch (...) {
    // Out of memory: this target is given up; the host must not be taken down.
  }
}

}  // namespace

void StartBroadcastWorker(CommandContext& context, WorkerVariant variant, std::string_view job) {
  auto handOff = std::make_unique<WorkerHandOff>();
  handOff->context = &context;
  handOff->variant = variant;
  handOff->block = std::make_unique<char[]>(job.size() + 1);  // zero-filled
  std::memcpy(handOff->block.get(), job.data(), job.size());
  if (StartDetachedThread(&BroadcastWorkerEntry, handOff.get())) {
    handOff.release();  // the thread's now
    return;
  }
  BroadcastWorkerEntry(handOff.release());
}

void BroadcastWorker(CommandContext& context, WorkerVariant variant, std::string_view jobText) {
  RateLimitReader reader;  // the engine is this thread's, made when a reply needs it
  const std::optional<WorkerJob> job = ParseBroadcastJob(jobText);
  if (!job) return;
  const std::vector<std::string> params = MarkdownParams(job->title, job->data1, job->data2);
  const HostApi& host = context.Host();
  for (;;) {
    const std::string templateId = context.TemplateId();  // read afresh at every send
    const std::string reply =
        variant == WorkerVariant::kGroup
            ? host.SendGroupMarkdown(job->target, {}, templateId, params, job->keyboard, {})
            : host.SendPrivateMarkdown(job->target, {}, templateId, params, job->keyboard, {});
    const bool again = reader.IsRateLimited(reply);
    WaitProcessingMessages(kWaitAfterSendMs);
    if (!again) return;
  }
}

}  // namespace tovrel
