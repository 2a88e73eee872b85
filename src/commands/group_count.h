// The group count ("取缓存全部群"): how many groups the host has cached, the
// targets a group broadcast would reach at this moment, between two rule
// lines. In a group the answer goes to the group and begins with CR LF; in a
// one-to-one chat it goes to the sender and begins with the rule line.
//
// Thread contract: runs on the host's calling thread.
#pragma once

#include <cstddef>
#include <string>

#include "commands/command_context.h"
#include "commands/messages.h"

namespace tovrel {

// "━━━━━━━━━━━━\r\n┃缓存全部群数：" + count + "个群\r\n━━━━━━━━━━━━"
std::string GroupCountText(std::size_t count);

void SendGroupCount(CommandContext& context, const GroupMessage& message);
void SendPrivateGroupCount(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
