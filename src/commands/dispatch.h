// Dispatch of incoming group and one-to-one messages to the chat commands.
// The commands, how a text matches their words, who may use them and their
// precedence are the tables of command_table.h alone. A text that matches no
// command, and a master's command from anyone else, is ignored without a
// reply.
//
// Thread-safe: the handlers keep nothing between calls but what the context
// holds, and read the master ID afresh at every test.
#pragma once

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

// The handler's result (command_table.h), or 0 when no command handles the text.
int HandleGroupMessage(CommandContext& context, const GroupMessage& message);

// The same for one-to-one messages.
int HandleFriendMessage(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
