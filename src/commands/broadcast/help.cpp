#include "commands/broadcast/help.h"

#include "commands/broadcast/last_broadcast.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "commands/send_mode.h"

namespace tovrel {

std::string BroadcastHelp(CommandContext& context) {
  return BroadcastHelpText(SendModeText(context.CurrentSendMode()), context.TemplateId(), context.Limits(),
                           DescribeLastBroadcast(context).reportPath);
}

void RunBroadcastHelp(CommandContext& context, const GroupMessage& message) {
  Reply(context, ReplyInGroup(message), BroadcastHelp(context));
}

void RunBroadcastHelp(CommandContext& context, const FriendMessage& message) {
  Reply(context, ReplyPrivately(message), BroadcastHelp(context));
}

}  // namespace tovrel
