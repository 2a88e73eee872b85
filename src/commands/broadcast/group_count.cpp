#include "commands/broadcast/group_count.h"

#include "commands/broadcast/cached_groups.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"

namespace tovrel {

void SendGroupCount(CommandContext& context, const GroupMessage& message) {
  const HostApi& host = context.Host();
  const std::size_t count = ParseCachedGroups(host).size();
  host.SendGroupMessage(message.groupId, GroupReplyText(GroupCountText(count)), {}, message.messageId);
}

void SendPrivateGroupCount(CommandContext& context, const FriendMessage& message) {
  const HostApi& host = context.Host();
  const std::size_t count = ParseCachedGroups(host).size();
  host.SendPrivateMessage(message.senderId, GroupCountText(count), {}, message.messageId);
}

}  // namespace tovrel
