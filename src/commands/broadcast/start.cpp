#include "commands/broadcast/start.h"

#include <memory>
#include <optional>
#include <string>

#include "commands/broadcast/broadcast.h"
#include "commands/broadcast/cached_groups.h"
#include "commands/broadcast/dispatcher.h"
#include "commands/broadcast/friend_targets.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "commands/template/fields.h"
#include "commands/text_rules.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

TargetList TargetsOf(CommandContext& context, BroadcastKind kind) {
  if (kind == BroadcastKind::kGroups) return ParseCachedGroups(context.Host());
  return ListSectionKeys(context.System(), FriendIdFilePath(context.RunDirectory()), kFriendSection);
}

}  // namespace

CommandOutcome StartBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind) {
  return StartBroadcast(context, ReplyInGroup(message), message.text, kind, {});
}

CommandOutcome StartBroadcast(CommandContext& context, const ReplyTo& origin, std::string_view text, BroadcastKind kind,
                              std::string_view firstLine) {
  const ModulePin pin = context.System().PinModule();
  const char* word = TextsOf(kind).word;
  TargetList targets = TargetsOf(context, kind);
  if (!firstLine.empty()) Answer(context, origin, firstLine);
  std::optional<BroadcastFields> fields = ParseBroadcastFields(text, word);
  if (!fields) {
    // A group hears this refusal without the leading line break of other answers.
    if (origin.oneToOne) {
      Answer(context, origin, kTooFewFieldsReply);
    } else {
      context.Host().SendGroupMessage(origin.chat, kTooFewFieldsReply, {}, origin.messageId);
    }
    return CommandOutcome::kTooFewFields;
  }
  const SendMode mode = context.CurrentSendMode();
  // Markdown needs a template ID; plain text carries whatever is set.
  std::string templateId = context.TemplateId();
  if (mode == SendMode::kMarkdown && templateId.empty()) {
    Answer(context, origin, kNoTemplateReply);
    return CommandOutcome::kRefused;
  }
  Answer(context, origin, StartText(kind, targets.size()));

  auto run = std::make_shared<BroadcastRun>(context,
                                            MakeBroadcast(kind, mode, std::move(templateId), std::move(*fields),
                                                          ReplaceFirst(text, word, ""),  // "::" separators included
                                                          std::move(targets), origin),
                                            context.Limits());
  context.Broadcasts().Add(run);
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
  run->Begin();
  end.allHandedOut = DispatchTargets(run);
}

}  // namespace tovrel
