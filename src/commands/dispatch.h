// Dispatch of incoming group and one-to-one messages to the chat commands,
// by the tables of command_table.h (their order is the precedence):
//
// Group messages:
//   "#设置主人" (at the start, any sender)  BindMaster; result 1 (binding/)
//   "发群聊", "发好友" (at the start)        the broadcasts (broadcast/start.h)
//   "返回" (at the start)                    the template reply (template/)
//   "取缓存全部群" (the whole text)          the group count
//   "停止群发", "群发状态" (the whole text)  the broadcast control (broadcast/control.h)
//   "群发帮助" (the whole text)              the commands and settings (broadcast/help.h)
// One-to-one messages: "取缓存全部群", "停止群发", "群发状态", "群发帮助",
// answered privately.
// All but "#设置主人" are the master's: from anyone else they are ignored
// without a reply. Anything else is ignored too. The result is 0 unless said.
//
// Thread-safe: the handlers keep nothing between calls but what the context
// holds, and read the master ID afresh at every test.
#pragma once

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

// 1 when the text begins with the master-binding command, else 0.
int HandleGroupMessage(CommandContext& context, const GroupMessage& message);

// Always 0.
int HandleFriendMessage(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
