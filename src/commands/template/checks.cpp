#include "commands/template/checks.h"

#include "commands/operator_texts.h"
#include "hostapi/host_api.h"

namespace tovrel {

std::optional<BroadcastFields> FieldsOrTooFewReply(CommandContext& context, const GroupMessage& message,
                                                   std::string_view word) {
  return FieldsOrTooFewReply(context, ReplyInGroup(message), message.text, word);
}

std::optional<BroadcastFields> FieldsOrTooFewReply(CommandContext& context, const ReplyTo& to, std::string_view text,
                                                   std::string_view word) {
  std::optional<BroadcastFields> fields = ParseBroadcastFields(text, word);
  if (fields) return fields;
  // "参数不足" (its first line) is the one group reply without the leading line break.
  if (to.oneToOne) {
    context.Host().SendPrivateMessage(to.chat, TooFewFieldsReply(word), {}, to.messageId);
  } else {
    context.Host().SendGroupMessage(to.chat, TooFewFieldsReply(word), {}, to.messageId);
  }
  return std::nullopt;
}

std::optional<std::string> TemplateIdOrRefusal(CommandContext& context, const GroupMessage& message) {
  return TemplateIdOrRefusal(context, ReplyInGroup(message));
}

std::optional<std::string> TemplateIdOrRefusal(CommandContext& context, const ReplyTo& to) {
  std::string templateId = context.TemplateId();
  if (!templateId.empty()) return templateId;
  Reply(context, to, kNoTemplateReply);
  return std::nullopt;
}

}  // namespace tovrel
