// The master commands after dispatch, each in the module that holds it.
#include "commands/broadcast_commands.h"

#include "commands/broadcasts.h"
#include "commands/group_count.h"
#include "commands/template_reply.h"

namespace tovrel {

// RunBroadcast's outcome is passed back unchanged, so a kTooFewFields from it reaches the caller;
// the kind is all that differs from RunFriendBroadcast.
CommandOutcome RunGroupBroadcast(CommandContext& context, const GroupMessage& message) {
  return RunBroadcast(context, message, BroadcastKind::kGroups);
}

CommandOutcome RunFriendBroadcast(CommandContext& context, const GroupMessage& message) {
  return RunBroadcast(context, message, BroadcastKind::kFriends);
}

// Returns the outcome of SendTemplateReply as it is, because this command parses fields too and
// can end early.
CommandOutcome RunTemplateReply(CommandContext& context, const GroupMessage& message) {
  return SendTemplateReply(context, message);
}

// Has no outcome to return, since no fields are parsed.
void RunGroupCount(CommandContext& context, const GroupMessage& message) { SendGroupCount(context, message); }

void RunPrivateGroupCount(CommandContext& context, const FriendMessage& message) {
  SendPrivateGroupCount(context, message);
}

}  // namespace tovrel
