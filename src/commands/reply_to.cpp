#include "commands/reply_to.h"

#include "commands/operator_texts.h"
#include "hostapi/host_api.h"

namespace tovrel {

ReplyTo ReplyInGroup(const GroupMessage& message) { return {false, message.groupId, message.messageId}; }

ReplyTo ReplyPrivately(const FriendMessage& message) { return {true, message.senderId, message.messageId}; }

void Reply(CommandContext& context, const ReplyTo& to, std::string_view text) {
  if (to.oneToOne) {
    context.Host().SendPrivateMessage(to.chat, std::string(text), {}, to.messageId);
  } else {
    context.Host().SendGroupMessage(to.chat, GroupReplyText(text), {}, to.messageId);
  }
}

}  // namespace tovrel
