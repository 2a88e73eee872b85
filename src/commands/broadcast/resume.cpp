#include "commands/broadcast/resume.h"

#include <memory>

#include "commands/broadcast/broadcast.h"
#include "commands/broadcast/job_history.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/start.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

void Resume(CommandContext& context, const ReplyTo& to) {
  const ModulePin pin = context.System().PinModule();
  BroadcastRegistry& registry = context.Broadcasts();
  if (!registry.Running().empty() || registry.Recall() != nullptr) {
    Answer(context, to, kBroadcastUnderWayReply);
    return;
  }
  JobLookup lookup = NewestJob(context.System(), context.DataFolder());
  if (lookup.found == JobLookup::Found::kNone) {
    Answer(context, to, kNothingToResumeReply);
    return;
  }
  if (lookup.found == JobLookup::Found::kBroken) {
    context.Host().Log(CannotResumeText(lookup.why, lookup.path));
    Answer(context, to, CannotResumeText(lookup.why, lookup.path));
    return;
  }
  JobHistory& history = lookup.history;
  TargetList unsent = UnsentTargets(history);
  if (unsent.empty()) {
    Answer(context, to, kAllSentReply);
    return;
  }
  JobFile& job = history.job;
  const KindTexts texts = TextsOf(job.kind);
  const std::size_t total = job.targets.size();
  const std::size_t remaining = unsent.size();
  auto run =
      std::make_shared<BroadcastRun>(context,
                                     MakeBroadcast(job.kind, job.mode, std::move(job.templateId), std::move(job.fields),
                                                   std::move(job.text), std::move(unsent), to, history.base),
                                     context.Limits());
  if (!registry.AddIfIdle(run)) {  // another broadcast began meanwhile
    Answer(context, to, kBroadcastUnderWayReply);
    return;
  }
  Answer(context, to, ResumeStartText(texts.word, texts.unit, total, total - remaining, remaining));
  DispatchRun(context, run);
}

}  // namespace

void RunResumeBroadcast(CommandContext& context, const GroupMessage& message) {
  Resume(context, ReplyInGroup(message));
}

void RunResumeBroadcast(CommandContext& context, const FriendMessage& message) {
  Resume(context, ReplyPrivately(message));
}

}  // namespace tovrel
