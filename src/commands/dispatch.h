// Dispatch of incoming group and one-to-one messages to the chat commands.
#pragma once

#include <string>

#include "commands/command_context.h"

namespace tovrel {

// The eight texts of a group message, in the host's order.
struct GroupMessage {
  std::string arg1;
  std::string groupId;
  std::string senderId;
  std::string messageId;
  std::string text;
  std::string arg6;
  std::string arg7;
  std::string arg8;
};

// The seven texts of a one-to-one message, in the host's order.
struct FriendMessage {
  std::string arg1;
  std::string senderId;
  std::string messageId;
  std::string text;
  std::string arg5;
  std::string arg6;
  std::string arg7;
};

// 1 when the text begins with the master-binding command, else 0.
int HandleGroupMessage(CommandContext& context, const GroupMessage& message);

// Always 0.
int HandleFriendMessage(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
