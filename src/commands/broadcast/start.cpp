#include "commands/broadcast/start.h"

#include <memory>
#include <optional>
#include <string>

#include "commands/broadcast/broadcast.h"
#include "commands/broadcast/dispatcher.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "commands/template/checks.h"
#include "commands/template/fields.h"
#include "commands/text_rules.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {

CommandOutcome StartBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind) {
  return StartBroadcast(context, ReplyInGroup(message), message.text, kind, {});
}

CommandOutcome StartBroadcast(CommandContext& context, const ReplyTo& origin, std::string_view text, BroadcastKind kind,
                              std::string_view firstLine) {
  const ModulePin pin = context.System().PinModule();
  BroadcastRegistry& registry = context.Broadcasts();
  const BroadcastRegistry::CommandScope scope(registry);
  if (!firstLine.empty()) Reply(context, origin, firstLine);
  if (!scope.admitted()) {
    Reply(context, origin, kPluginStoppedReply);
    return CommandOutcome::kRefused;
  }
  const BroadcastKindRow& row = KindOf(kind);
  TargetRead targets = row.readTargets(context);
  std::optional<BroadcastFields> fields = FieldsOrTooFewReply(context, origin, text, row.word);
  if (!fields) return CommandOutcome::kTooFewFields;
  const SendMode mode = context.CurrentSendMode();
  // Markdown needs a template ID; plain text carries whatever is set.
  std::optional<std::string> templateId =
      mode == SendMode::kMarkdown ? TemplateIdOrRefusal(context, origin) : context.TemplateId();
  if (!templateId) return CommandOutcome::kRefused;
  if (!targets.refusal.empty()) {
    Reply(context, origin, targets.refusal);
    return CommandOutcome::kRefused;
  }
  if (targets.targets.empty()) {
    // Nothing to send: the two messages, the first saying why, and no record.
    Reply(context, origin, row.startText(0) + "\r\n" + targets.whyNone);
    Reply(context, origin, CompleteText(0, row.unit));
    return CommandOutcome::kDone;
  }

  Broadcast broadcast = MakeBroadcast(kind, mode, std::move(*templateId), std::move(*fields),
                                      ReplaceFirst(text, row.word, ""),  // "::" separators included
                                      std::move(targets.targets), origin);
  broadcast.excluded = std::move(targets.excluded);
  auto run = std::make_shared<BroadcastRun>(context, std::move(broadcast), context.Limits());
  switch (registry.Admit(run, BroadcastRegistry::Admission::kBroadcast)) {
    case BroadcastRegistry::Admitted::kYes: break;
    case BroadcastRegistry::Admitted::kBusy:
      Reply(context, origin, kBroadcastUnderWayReply);
      return CommandOutcome::kRefused;
    case BroadcastRegistry::Admitted::kClosed:
      Reply(context, origin, kPluginStoppedReply);
      return CommandOutcome::kRefused;
  }
  run->Open();  // a new broadcast runs even when it cannot keep its records
  const std::size_t excluded = run->broadcast().excluded.size();
  Reply(context, origin, row.startText(run->size()) + (excluded > 0 ? "\r\n" + ExcludedLine(excluded) : ""));
  DispatchRun(context, run);
  return CommandOutcome::kDone;
}

void DispatchRun(CommandContext& context, const std::shared_ptr<BroadcastRun>& run) {
  const BroadcastRegistry::DispatchScope dispatching(context.Broadcasts());
  // The dispatch ends whatever happens in it, so that the run can finish.
  struct EndOfDispatch {
    BroadcastRun& run;
    bool allHandedOut = false;
    ~EndOfDispatch() { run.EndDispatch(allHandedOut); }
  } end{*run};
  end.allHandedOut = DispatchTargets(run);
}

}  // namespace tovrel
