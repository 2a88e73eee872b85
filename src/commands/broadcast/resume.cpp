#include "commands/broadcast/resume.h"

#include <memory>
#include <set>

#include "commands/broadcast/archive.h"
#include "commands/broadcast/broadcast.h"
#include "commands/broadcast/group_list.h"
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
    Reply(context, to, kPluginStoppedReply);
    return;
  }
  if (!registry.Running().empty()) {
    Reply(context, to, kBroadcastUnderWayReply);
    return;
  }
  // Groups put on the 排除群 list since a broadcast began are not sent by its resume.
  const GroupListRead excludedList = ReadGroupList(context.System(), context.DataFolder(), GroupListKind::kExcluded);
  const std::set<std::string> excluded(excludedList.ids.begin(), excludedList.ids.end());
  BroadcastArchive::ResumeChoice choice =
      registry.archive().ChooseResume(context.System(), context.DataFolder(), excluded);
  BroadcastArchive::Lookup& lookup = choice.lookup;
  if (choice.lastRecalled) {
    Reply(context, to, kRecalledCannotResumeReply);
    return;
  }
  if (lookup.found == BroadcastArchive::Lookup::Found::kBroken) {
    context.Host().Log(CannotResumeText(lookup.fault.why, lookup.fault.path));
    Reply(context, to, CannotResumeText(lookup.fault.why, lookup.fault.path));
    return;
  }
  if (lookup.found == BroadcastArchive::Lookup::Found::kNone) {
    Reply(context, to, choice.allSent ? kAllSentReply : kNothingToResumeReply);
    return;
  }
  BroadcastHistory& history = lookup.history;
  JobFile& job = history.job;
  const BroadcastKindRow& kind = KindOf(job.kind);
  if (kind.leavesOutExcluded && !excludedList.ok() && !context.DataFolder().empty()) {
    Reply(context, to, excludedList.refusal);  // a list that cannot be used leaves no group out by guess
    return;
  }
  const std::size_t unsentAll = history.Unsent().size();
  TargetList unsent = history.UnsentBut(excluded);
  const std::size_t total = job.targets.size();
  const std::size_t remaining = unsent.size();
  const std::size_t excludedSince = unsentAll - remaining;
  Broadcast broadcast = MakeBroadcast(job.kind, job.mode, std::move(job.templateId), std::move(job.fields),
                                      std::move(job.text), std::move(unsent), to);
  broadcast.resumeNumber = history.number;
  broadcast.resumeBase = history.base;
  auto run = std::make_shared<BroadcastRun>(context, std::move(broadcast), context.Limits());
  switch (registry.Admit(run, BroadcastRegistry::Admission::kResume)) {
    case BroadcastRegistry::Admitted::kYes: break;
    case BroadcastRegistry::Admitted::kBusy: Reply(context, to, kBroadcastUnderWayReply); return;
    case BroadcastRegistry::Admitted::kClosed: Reply(context, to, kPluginStoppedReply); return;
  }
  const ArchiveStatus opened = run->Open();
  if (!opened.ok()) {
    registry.Withdraw(run.get());
    context.Host().Log(CannotResumeText(opened.why, opened.path));
    Reply(context, to, CannotResumeText(opened.why, opened.path));
    return;
  }
  std::string start = ResumeStartText(kind.word, kind.unit, total, total - unsentAll, remaining);
  if (excludedSince > 0) start += ExcludedSinceText(excludedSince);
  if (choice.othersLeft > 0) start += UnfinishedLeftText(choice.othersLeft);
  Reply(context, to, start);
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
