#include "commands/broadcast/help.h"

#include <optional>

#include "commands/broadcast/report_files.h"
#include "commands/operator_texts.h"
#include "commands/send_mode.h"
#include "hostapi/host_api.h"

namespace tovrel {

std::string BroadcastHelp(CommandContext& context) {
  const std::optional<LastReport> last = ReadLastReport(context.System(), context.DataFolder());
  return BroadcastHelpText(SendModeText(context.CurrentSendMode()), context.TemplateId(), context.Limits(),
                           last ? last->path : std::string());
}

void RunBroadcastHelp(CommandContext& context, const GroupMessage& message) {
  context.Host().SendGroupMessage(message.groupId, InGroup(BroadcastHelp(context)), {}, message.messageId);
}

void RunBroadcastHelp(CommandContext& context, const FriendMessage& message) {
  context.Host().SendPrivateMessage(message.senderId, BroadcastHelp(context), {}, message.messageId);
}

}  // namespace tovrel
