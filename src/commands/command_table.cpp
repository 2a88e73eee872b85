#include "commands/command_table.h"

#include "commands/broadcast_control.h"
#include "commands/broadcasts.h"
#include "commands/command_words.h"
#include "commands/group_count.h"
#include "commands/master_binding.h"
#include "commands/template_reply.h"
#include "commands/text_rules.h"

namespace tovrel {
namespace {

constexpr GroupCommand kGroupCommands[] = {
    {kBindMasterWord, WordMatch::kPrefix, false,
     [](CommandContext& c, const GroupMessage& m) {
       BindMaster(c, m);
       return 1;
     }},
    {kGroupBroadcastWord, WordMatch::kPrefix, true,
     [](CommandContext& c, const GroupMessage& m) {
       RunBroadcast(c, m, BroadcastKind::kGroups);
       return 0;
     }},
    {kFriendBroadcastWord, WordMatch::kPrefix, true,
     [](CommandContext& c, const GroupMessage& m) {
       RunBroadcast(c, m, BroadcastKind::kFriends);
       return 0;
     }},
    {kTemplateReplyWord, WordMatch::kPrefix, true,
     [](CommandContext& c, const GroupMessage& m) {
       SendTemplateReply(c, m);
       return 0;
     }},
    {kGroupCountCommand, WordMatch::kExact, true,
     [](CommandContext& c, const GroupMessage& m) {
       SendGroupCount(c, m);
       return 0;
     }},
    {kStopBroadcastsCommand, WordMatch::kExact, true,
     [](CommandContext& c, const GroupMessage& m) {
       RunStopBroadcasts(c, m);
       return 0;
     }},
    {kBroadcastStatusCommand, WordMatch::kExact, true,
     [](CommandContext& c, const GroupMessage& m) {
       RunBroadcastStatus(c, m);
       return 0;
     }},
};

constexpr FriendCommand kFriendCommands[] = {
    {kGroupCountCommand, WordMatch::kExact, true,
     [](CommandContext& c, const FriendMessage& m) {
       SendPrivateGroupCount(c, m);
       return 0;
     }},
    {kStopBroadcastsCommand, WordMatch::kExact, true,
     [](CommandContext& c, const FriendMessage& m) {
       RunStopBroadcasts(c, m);
       return 0;
     }},
    {kBroadcastStatusCommand, WordMatch::kExact, true,
     [](CommandContext& c, const FriendMessage& m) {
       RunBroadcastStatus(c, m);
       return 0;
     }},
};

template <typename Command>
const Command* Find(std::span<const Command> table, std::string_view text) {
  for (const Command& command : table) {
    const bool matches = command.match == WordMatch::kExact ? text == command.word : StartsWith(text, command.word);
    if (matches) return &command;
  }
  return nullptr;
}

}  // namespace

std::span<const GroupCommand> GroupCommands() { return kGroupCommands; }
std::span<const FriendCommand> FriendCommands() { return kFriendCommands; }

const GroupCommand* FindCommand(std::span<const GroupCommand> table, std::string_view text) {
  return Find(table, text);
}

const FriendCommand* FindCommand(std::span<const FriendCommand> table, std::string_view text) {
  return Find(table, text);
}

}  // namespace tovrel
