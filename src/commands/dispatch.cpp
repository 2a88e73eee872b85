#include "commands/dispatch.h"

#include "commands/binding/master_binding.h"
#include "commands/command_table.h"

namespace tovrel {
namespace {

template <typename Command, typename Message>
int Dispatch(CommandContext& context, std::span<const Command> table, const Message& message) {
  const Command* command = FindCommand(table, message.text);
  if (command == nullptr) return 0;
  // Tested after the match, so IsMaster runs only for texts that are master-only commands.
  if (command->masterOnly && !IsMaster(context, message.senderId)) return 0;  // others are not answered
  return command->handler(context, message);
}

}  // namespace

int HandleGroupMessage(CommandContext& context, const GroupMessage& message) {
  return Dispatch(context, GroupCommands(), message);
}

int HandleFriendMessage(CommandContext& context, const FriendMessage& message) {
  return Dispatch(context, FriendCommands(), message);
}

}  // namespace tovrel
