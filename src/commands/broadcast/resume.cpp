#include "commands/broadcast/resume.h"

#include <memory>

#include "commands/broadcast/archive.h"
#include "commands/broadcast/broadcast.h"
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
  const BroadcastRegistry::CommandScope scope(registry);
  if (!scope.admitted()) {
    Answer(context, to, kPluginStoppedReply);
    return;
  }
  if (!registry.Running().empty()) {
    Answer(context, to, kBroadcastUnderWayReply);
    return;
  }
  BroadcastArchive::ResumeChoice choice = registry.archive().ChooseResume(context.System(), context.DataFolder());
  BroadcastArchive::Lookup& lookup = choice.lookup;
  if (choice.lastRecalled) {
    Answer(context, to, kRecalledCannotResumeReply);
    return;
  }
  if (lookup.found == BroadcastArchive::Lookup::Found::kBroken) {
    context.Host().Log(CannotResumeText(lookup.fault.why, lookup.fault.path));
    Answer(context, to, CannotResumeText(lookup.fault.why, lookup.fault.path));
    return;
  }
  if (lookup.found == BroadcastArchive::Lookup::Found::kNone) {
    Answer(context, to, choice.allSent ? kAllSentReply : kNothingToResumeReply);
    return;
  }
  BroadcastHistory& history = lookup.history;
  TargetList unsent = history.Unsent();
  JobFile& job = history.job;
  const BroadcastKindRow& kind = KindOf(job.kind);
  const std::size_t total = job.targets.size();
  const std::size_t remaining = unsent.size();
  Broadcast broadcast = MakeBroadcast(job.kind, job.mode, std::move(job.templateId), std::move(job.fields),
                                      std::move(job.text), std::move(unsent), to);
  broadcast.resumeNumber = history.number;
  broadcast.resumeBase = history.base;
  auto run = std::make_shared<BroadcastRun>(context, std::move(broadcast), context.Limits());
  switch (registry.Admit(run, BroadcastRegistry::Admission::kResume)) {
    case BroadcastRegistry::Admitted::kYes: break;
    case BroadcastRegistry::Admitted::kBusy: Answer(context, to, kBroadcastUnderWayReply); return;
    case BroadcastRegistry::Admitted::kClosed: Answer(context, to, kPluginStoppedReply); return;
  }
  const ArchiveStatus opened = run->Open();
  if (!opened.ok()) {
    registry.Withdraw(run.get());
    context.Host().Log(CannotResumeText(opened.why, opened.path));
    Answer(context, to, CannotResumeText(opened.why, opened.path));
    return;
  }
  std::string start = ResumeStartText(kind.word, kind.unit, total, total - remaining, remaining);
  if (choice.othersLeft > 0) start += UnfinishedLeftText(choice.othersLeft);
  Answer(context, to, start);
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
