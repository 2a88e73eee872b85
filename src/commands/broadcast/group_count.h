// The group count ("取缓存全部群"): how many groups the host has cached, the
// targets a group broadcast would reach at this moment (cached_groups.h),
// between two rule lines. In a group the answer goes to the group and begins
// with CR LF; in a one-to-one chat it goes to the sender and begins with the
// rule line.
//
// Thread contract: runs on the host's calling thread.
#pragma once

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

void SendGroupCount(CommandContext& context, const GroupMessage& message);
void SendPrivateGroupCount(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
