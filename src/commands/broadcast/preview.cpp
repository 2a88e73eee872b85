#include "commands/broadcast/preview.h"

#include <optional>
#include <string>
#include <string_view>

#include "commands/broadcast/broadcast.h"
#include "commands/command_words.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "commands/template/checks.h"
#include "commands/text_rules.h"
#include "hostapi/host_api.h"

namespace tovrel {
namespace {

CommandOutcome Preview(CommandContext& context, const ReplyTo& to, std::string_view text) {
  std::optional<BroadcastFields> fields = FieldsOrTooFewReply(context, to, text, kBroadcastPreviewWord);
  if (!fields) return CommandOutcome::kTooFewFields;
  const SendMode mode = context.CurrentSendMode();
  std::optional<std::string> templateId =
      mode == SendMode::kMarkdown ? TemplateIdOrRefusal(context, to) : context.TemplateId();
  if (!templateId) return CommandOutcome::kRefused;
  const Broadcast broadcast =
      MakeBroadcast(to.oneToOne ? BroadcastKind::kFriends : BroadcastKind::kGroups, mode, std::move(*templateId),
                    std::move(*fields), ReplaceFirst(text, kBroadcastPreviewWord, ""),  // "::" separators included
                    {to.chat}, to);
  Reply(context, to, PreviewLine(mode, broadcast.templateId));

  // As the senders of a broadcast send to a target of its kind (kind.h).
  const BroadcastKindRow& kind = KindOf(broadcast.kind);
  const std::string& target = broadcast.targets.front();
  if (mode == SendMode::kPlainText) {
    kind.sendText(context.Host(), target, broadcast.plainText);
  } else {
    kind.sendMarkdown(context.Host(), target, broadcast.templateId, broadcast.params, broadcast.keyboard);
  }
  return CommandOutcome::kDone;
}

}  // namespace

CommandOutcome RunBroadcastPreview(CommandContext& context, const GroupMessage& message) {
  return Preview(context, ReplyInGroup(message), message.text);
}

CommandOutcome RunBroadcastPreview(CommandContext& context, const FriendMessage& message) {
  return Preview(context, ReplyPrivately(message), message.text);
}

}  // namespace tovrel
