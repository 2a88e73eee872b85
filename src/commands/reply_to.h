// Where a command came from, and so where its answers go: to the group it
// was given in (as an answer to its message, beginning with a line break),
// or one-to-one to its sender.
//
// Thread-safe: a plain value; Reply calls the host, which any thread may.
#pragma once

#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

struct ReplyTo {
  bool oneToOne = false;
  std::string chat;       // the group, or the sender one-to-one
  std::string messageId;  // the command's message, which the answers answer
};

ReplyTo ReplyInGroup(const GroupMessage& message);
ReplyTo ReplyPrivately(const FriendMessage& message);
inline ReplyTo ReplyOf(const GroupMessage& message) { return ReplyInGroup(message); }
inline ReplyTo ReplyOf(const FriendMessage& message) { return ReplyPrivately(message); }

// Sends text (without the group's line break) where `to` says.
void Reply(CommandContext& context, const ReplyTo& to, std::string_view text);

}  // namespace tovrel
