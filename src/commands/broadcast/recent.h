// "群发记录": the last five broadcasts from the archive (archive.h), newest
// first, one line each, their resumes counted with them:
//   "#12 发群聊 01-05 09:00 已发送48/50，失败1，放弃1，撤回0，可以继续"
// the last word one of 可以继续 / 已完成 / 已撤回 / 不能继续 (BroadcastState);
// a broadcast whose records cannot be read says so with the reason. With no
// broadcast yet: kNoBroadcastsYetReply.
//
// Master only, in a group (the answer begins with CR LF) or one-to-one.
//
// Thread contract: runs on the host's calling thread; reads the archive.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

inline constexpr std::size_t kRecentBroadcastsShown = 5;

// The answer, without the group's leading line break.
std::string RecentBroadcasts(CommandContext& context);

void RunRecentBroadcasts(CommandContext& context, const GroupMessage& message);
void RunRecentBroadcasts(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
