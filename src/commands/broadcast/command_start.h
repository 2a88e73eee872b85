// A broadcast command given as a whole text ("发群聊标题::…", "发好友…"),
// for a room that starts broadcasts later on the master's behalf: what its
// kind is, whether it would be refused now, whether one of its kind is under
// way, and its start.
//
// Thread-safe: may be called from any thread; StartBroadcastCommand has the
// thread contract of StartBroadcast (start.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/reply_to.h"

namespace tovrel {

// The kind word of a broadcast command text ("发群聊…", "发好友…"), or null
// when it is none.
const char* BroadcastKindWord(std::string_view commandText);

// The refusal text a broadcast command would get now (too few fields;
// Markdown mode without template ID), or nothing.
// REQUIRES: BroadcastKindWord(commandText) is not null.
std::optional<std::string> BroadcastCommandRefusal(CommandContext& context, std::string_view commandText);

// True while a broadcast of that command's kind is under way.
bool BroadcastOfKindUnderWay(CommandContext& context, std::string_view commandText);

// Starts the command as if the master had sent it, answering `origin` (a
// group, or the master one-to-one); `firstLine` is sent just before the
// start message (or the refusal).
// REQUIRES: BroadcastKindWord(commandText) is not null.
void StartBroadcastCommand(CommandContext& context, const ReplyTo& origin, std::string_view commandText,
                           std::string_view firstLine);

}  // namespace tovrel
