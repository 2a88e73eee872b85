// The master commands after dispatch. The broadcasts and the template reply
// are not built yet: they accept the command and send nothing. The group
// count is complete.
#include "commands/broadcast_commands.h"

#include "commands/text_rules.h"
#include "hostapi/host_api.h"

namespace tovrel {
namespace {

constexpr const char* kRuleLine = "━━━━━━━━━━━━";
constexpr const char* kCountLabel = "┃缓存全部群数：";
constexpr const char* kCountUnit = "个群";

std::string GroupCountText(std::size_t count) {
  return std::string(kRuleLine) + "\r\n" + kCountLabel + std::to_string(count) + kCountUnit + "\r\n" + kRuleLine;
}

}  // namespace

CommandOutcome RunGroupBroadcast(CommandContext&, const GroupMessage&) { return CommandOutcome::kDone; }

CommandOutcome RunFriendBroadcast(CommandContext&, const GroupMessage&) { return CommandOutcome::kDone; }

CommandOutcome RunTemplateReply(CommandContext&, const GroupMessage&) { return CommandOutcome::kDone; }

void RunGroupCount(CommandContext& context, const GroupMessage& message) {
  HostApi& host = context.Host();
  const std::size_t count = ParseCachedGroups(host).size();
  host.SendGroupMessage(message.groupId, "\r\n" + GroupCountText(count), "", message.messageId);
}

void RunPrivateGroupCount(CommandContext& context, const FriendMessage& message) {
  HostApi& host = context.Host();
  const std::size_t count = ParseCachedGroups(host).size();
  host.SendPrivateMessage(message.senderId, GroupCountText(count), "", message.messageId);
}

std::vector<std::string> ParseCachedGroups(const HostApi& host) {
  std::string text = host.GetCachedGroups();
  text = ReplaceFirst(text, "[", "");
  text = ReplaceFirst(text, "]", "");
  text = ReplaceAll(text, "\"", "");
  return SplitText(text, ",");
}

}  // namespace tovrel
