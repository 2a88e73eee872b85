#include "commands/dispatch.h"

#include "commands/broadcast_commands.h"
#include "commands/command_words.h"
#include "commands/master_binding.h"
#include "commands/text_rules.h"

namespace tovrel {

int HandleGroupMessage(CommandContext& context, const GroupMessage& message) {
  const std::string& text = message.text;
  if (StartsWith(text, kBindMasterWord)) {
    BindMaster(context, message);
    return 1;
  }
  // A text begins with at most one of the words below, so going on after a
  // finished command changes nothing; too few fields end the dispatch.
  if (StartsWith(text, kGroupBroadcastWord) && IsMaster(context, message.senderId)) {
    if (RunGroupBroadcast(context, message) == CommandOutcome::kTooFewFields) return 0;
  }
  if (StartsWith(text, kFriendBroadcastWord) && IsMaster(context, message.senderId)) {
    if (RunFriendBroadcast(context, message) == CommandOutcome::kTooFewFields) return 0;
  }
  if (StartsWith(text, kTemplateReplyWord) && IsMaster(context, message.senderId)) {
    if (RunTemplateReply(context, message) == CommandOutcome::kTooFewFields) return 0;
  }
  if (text == kGroupCountCommand && IsMaster(context, message.senderId)) {
    RunGroupCount(context, message);
  }
  return 0;
}

int HandleFriendMessage(CommandContext& context, const FriendMessage& message) {
  if (message.text == kGroupCountCommand && IsMaster(context, message.senderId)) {
    RunPrivateGroupCount(context, message);
  }
  return 0;
}

}  // namespace tovrel
