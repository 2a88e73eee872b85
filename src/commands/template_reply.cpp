#include "commands/template_reply.h"

#include <string>
#include <vector>

#include "commands/broadcast_command.h"
#include "commands/command_words.h"
#include "commands/keyboard_composer.h"
#include "hostapi/host_api.h"

namespace tovrel {

CommandOutcome SendTemplateReply(CommandContext& context, const GroupMessage& message) {
  const HostApi& host = context.Host();
  const std::vector<std::string> fields = BroadcastCommand(message.text, kTemplateReplyWord);
  if (fields.size() < kBroadcastFieldCount) {
    host.SendGroupMessage(message.groupId, kTooFewFieldsReply, {}, message.messageId);
    return CommandOutcome::kTooFewFields;
  }
  const std::string templateId = context.TemplateId();
  if (templateId.empty()) {
    host.SendGroupMessage(message.groupId, std::string(kGroupReplyLead) + kNoTemplateReply, {}, message.messageId);
    return CommandOutcome::kRefused;
  }
  const std::vector<std::string> params = MarkdownParams(fields[0], fields[1], fields[2]);
  const std::string keyboard =
      ApplyButtonOverrides(ComposeKeyboard(fields[3], fields[4], "1"), fields[5], fields[6], fields[7]);
  host.SendGroupMarkdown(message.groupId, {}, templateId, params, keyboard, {});
  return CommandOutcome::kDone;
}

}  // namespace tovrel
