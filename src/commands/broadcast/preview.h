// "群发预览" + the eight fields: the master sees a broadcast's message before
// it goes out. In the chat where the command was typed, and to no one else,
// it sends one line naming the send mode and template ID in use
// (PreviewLine), answering the command, and then the message itself: the
// host call that every target of a broadcast of these fields would get now
// (broadcast.h's MakeBroadcast, in the mode and with the template ID set now),
// with this chat as its target: in a group a group target's (that of
// "发群聊"), one-to-one the master's as a friend target's (that of "发好友").
//
// It refuses as a broadcast does (template/checks.h): too few fields, or
// Markdown mode without a template ID; the refusal goes where the command
// came from. It reads no targets, writes no file and counts in no
// broadcast's figures.
//
// Thread contract: runs on the host's calling thread; two host calls.
#pragma once

#include "commands/command_context.h"
#include "commands/command_outcome.h"
#include "commands/incoming_messages.h"

namespace tovrel {

CommandOutcome RunBroadcastPreview(CommandContext& context, const GroupMessage& message);
CommandOutcome RunBroadcastPreview(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
