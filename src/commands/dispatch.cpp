#include "commands/dispatch.h"

#include "commands/broadcast_control.h"
#include "commands/broadcasts.h"
#include "commands/command_words.h"
#include "commands/group_count.h"
#include "commands/master_binding.h"
#include "commands/template_reply.h"
#include "commands/text_rules.h"

namespace tovrel {

int HandleGroupMessage(CommandContext& context, const GroupMessage& message) {
  const std::string& text = message.text;
  if (StartsWith(text, kBindMasterWord)) {
    BindMaster(context, message);
    return 1;
  }
  // A text begins with at most one of the words below, so going on after a
  // finished command changes nothing; too few fields, or a refusal, end the
  // dispatch.
  if (StartsWith(text, kGroupBroadcastWord) && IsMaster(context, message.senderId)) {
    if (RunBroadcast(context, message, BroadcastKind::kGroups) != CommandOutcome::kDone) return 0;
  }
  if (StartsWith(text, kFriendBroadcastWord) && IsMaster(context, message.senderId)) {
    if (RunBroadcast(context, message, BroadcastKind::kFriends) != CommandOutcome::kDone) return 0;
  }
  if (StartsWith(text, kTemplateReplyWord) && IsMaster(context, message.senderId)) {
    if (SendTemplateReply(context, message) != CommandOutcome::kDone) return 0;
  }
  if (text == kGroupCountCommand && IsMaster(context, message.senderId)) {
    SendGroupCount(context, message);
  } else if (text == kStopBroadcastsCommand && IsMaster(context, message.senderId)) {
    RunStopBroadcasts(context, message);
  } else if (text == kBroadcastStatusCommand && IsMaster(context, message.senderId)) {
    RunBroadcastStatus(context, message);
  }
  return 0;
}

int HandleFriendMessage(CommandContext& context, const FriendMessage& message) {
  const std::string& text = message.text;
  if (text == kGroupCountCommand && IsMaster(context, message.senderId)) {
    SendPrivateGroupCount(context, message);
  } else if (text == kStopBroadcastsCommand && IsMaster(context, message.senderId)) {
    RunStopBroadcasts(context, message);
  } else if (text == kBroadcastStatusCommand && IsMaster(context, message.senderId)) {
    RunBroadcastStatus(context, message);
  }
  return 0;
}

}  // namespace tovrel
