// "群发帮助": the master's reminder in chat, in a group or one-to-one. One
// line per command (its word and what it does), then the settings in use:
// the send mode, the template ID (or 未设置), the three [群发] values
// (broadcast_limits.h) and the path of the last delivery report
// (last_broadcast.h), or 无. It fits one chat message (about 600 characters at
// most, whatever the path and the template ID).
//
// In a group the answer begins with CR LF and goes to the group; one-to-one
// it goes to the sender as it is.
//
// Thread contract: runs on the host's calling thread; reads the settings
// through the context and the report folder through its Env.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

// The answer, without the group's leading line break.
std::string BroadcastHelp(CommandContext& context);

void RunBroadcastHelp(CommandContext& context, const GroupMessage& message);
void RunBroadcastHelp(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
