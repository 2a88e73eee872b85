/*
 * Answers the group count by parsing the host's cached groups anew for each request and counting
 * them. Both senders share GroupCountText; they differ in the recipient and in the leading line
 * break, which only the group answer gets.
 */
#include "commands/group_count.h"

#include "commands/cached_groups.h"
#include "hostapi/host_api.h"

namespace tovrel {
namespace {

constexpr const char* kRuleLine = "━━━━━━━━━━━━";
constexpr const char* kCountLabel = "┃缓存全部群数：";
constexpr const char* kCountUnit = "个群";

}  // namespace

std::string GroupCountText(std::size_t count) {
  // The first operand is made a std::string because two plain character pointers cannot be joined
  // with +.
  return std::string(kRuleLine) + "\r\n" + kCountLabel + std::to_string(count) + kCountUnit + "\r\n" + kRuleLine;
}

void SendGroupCount(CommandContext& context, const GroupMessage& message) {
  const HostApi& host = context.Host();
  const std::size_t count = ParseCachedGroups(host).size();
  host.SendGroupMessage(message.groupId, "\r\n" + GroupCountText(count), {}, message.messageId);
}

void SendPrivateGroupCount(CommandContext& context, const FriendMessage& message) {
  const HostApi& host = context.Host();
  const std::size_t count = ParseCachedGroups(host).size();
  host.SendPrivateMessage(message.senderId, GroupCountText(count), {}, message.messageId);
}

}  // namespace tovrel
