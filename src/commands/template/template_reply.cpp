#include "commands/template/template_reply.h"

#include <string>
#include <vector>

#include "commands/command_words.h"
#include "commands/template/checks.h"
#include "commands/template/fields.h"
#include "commands/template/keyboard_composer.h"
#include "hostapi/host_api.h"

namespace tovrel {

CommandOutcome SendTemplateReply(CommandContext& context, const GroupMessage& message) {
  const std::optional<BroadcastFields> fields = FieldsOrTooFewReply(context, message, kTemplateReplyWord);
  if (!fields) return CommandOutcome::kTooFewFields;
  const std::optional<std::string> templateId = TemplateIdOrRefusal(context, message);
  if (!templateId) return CommandOutcome::kRefused;
  context.Host().SendGroupMarkdown(message.groupId, {}, *templateId, MarkdownParams(*fields), CommandKeyboard(*fields),
                                   {});
  return CommandOutcome::kDone;
}

}  // namespace tovrel
