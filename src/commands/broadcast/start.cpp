#include "commands/broadcast/start.h"

#include <memory>
#include <optional>
#include <string>

#include "commands/broadcast/broadcast.h"
#include "commands/broadcast/dispatcher.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/operator_texts.h"
#include "commands/template/checks.h"
#include "commands/text_rules.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {

CommandOutcome StartBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind) {
  const ModulePin pin = context.System().PinModule();
  BroadcastRegistry& registry = context.Broadcasts();
  const BroadcastRegistry::CommandScope scope(registry);
  const ReplyTo origin = ReplyInGroup(message);
  if (!scope.admitted()) {
    Answer(context, origin, kPluginStoppedReply);
    return CommandOutcome::kRefused;
  }
  const BroadcastKindRow& row = KindOf(kind);
  TargetRead targets = row.readTargets(context);
  std::optional<BroadcastFields> fields = FieldsOrTooFewReply(context, message, row.word);
  if (!fields) return CommandOutcome::kTooFewFields;
  const SendMode mode = context.CurrentSendMode();
  // Markdown needs a template ID; plain text carries whatever is set.
  std::optional<std::string> templateId =
      mode == SendMode::kMarkdown ? TemplateIdOrRefusal(context, message) : context.TemplateId();
  if (!templateId) return CommandOutcome::kRefused;
  if (targets.targets.empty()) {
    // Nothing to send: the two messages, the first saying why, and no record.
    Answer(context, origin, row.startText(0) + "\r\n" + targets.whyNone);
    Answer(context, origin, CompleteText(0, row.unit));
    return CommandOutcome::kDone;
  }

  auto run = std::make_shared<BroadcastRun>(context,
                                            MakeBroadcast(kind, mode, std::move(*templateId), std::move(*fields),
                                                          ReplaceFirst(message.text, row.word, ""),  // "::" included
                                                          std::move(targets.targets), origin),
                                            context.Limits());
  switch (registry.Admit(run, BroadcastRegistry::Admission::kBroadcast)) {
    case BroadcastRegistry::Admitted::kYes: break;
    case BroadcastRegistry::Admitted::kBusy:
      Answer(context, origin, kBroadcastUnderWayReply);
      return CommandOutcome::kRefused;
    case BroadcastRegistry::Admitted::kClosed:
      Answer(context, origin, kPluginStoppedReply);
      return CommandOutcome::kRefused;
  }
  run->Open();  // a new broadcast runs even when it cannot keep its records
  Answer(context, origin, row.startText(run->size()));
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
