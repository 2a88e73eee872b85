// Dispatch of incoming group and one-to-one messages to the chat commands.
//
// Group messages, tested in this order, the first match deciding:
//   1. text begins with "#设置主人": BindMaster for any sender; result 1.
//   2. begins with "发群聊", sender is the master: the group broadcast.
//   3. begins with "发好友", sender is the master: the friend broadcast.
//   4. begins with "返回", sender is the master: the template reply.
//   5. is exactly "取缓存全部群", sender is the master: the group count;
//      exactly "停止群发" or "群发状态": the broadcast control
//      (broadcast_control.h).
// A broadcast or template reply with too few fields, or refused for want of a
// template ID, ends the dispatch at once with 0. Anything else, and any
// command from a sender who is not the master, is ignored without a reply: 0.
//
// One-to-one messages: exactly "取缓存全部群", "停止群发" or "群发状态" from
// the master is answered privately; every message gives 0.
//
// Thread-safe: the handlers keep nothing between calls but what the context
// holds, and read the master ID afresh at every test.
#pragma once

#include "commands/command_context.h"
#include "commands/messages.h"

namespace tovrel {

// 1 when the text begins with the master-binding command, else 0.
int HandleGroupMessage(CommandContext& context, const GroupMessage& message);

// Always 0.
int HandleFriendMessage(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
