#include "commands/template/checks.h"

#include "commands/operator_texts.h"
#include "hostapi/host_api.h"

namespace tovrel {

std::optional<BroadcastFields> FieldsOrTooFewReply(CommandContext& context, const GroupMessage& message,
                                                   std::string_view word) {
  std::optional<BroadcastFields> fields = ParseBroadcastFields(message.text, word);
  if (!fields) context.Host().SendGroupMessage(message.groupId, TooFewFieldsReply(word), {}, message.messageId);
  return fields;
}

std::optional<std::string> TemplateIdOrRefusal(CommandContext& context, const GroupMessage& message) {
  std::string templateId = context.TemplateId();
  if (!templateId.empty()) return templateId;
  context.Host().SendGroupMessage(message.groupId, InGroup(kNoTemplateReply), {}, message.messageId);
  return std::nullopt;
}

}  // namespace tovrel
