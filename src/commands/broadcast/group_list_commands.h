// "排除群" and "指定群": the master keeps the two group lists (group_list.h)
// from chat, in a group or one-to-one. One grammar for both, the list's
// word first:
//   WORD 添加 ID…   adds the IDs not yet there, at the end, in the order given;
//   WORD 删除 ID…   removes the IDs there;
//   WORD, WORD 列表 the list (its first kListShownIds IDs);
//   WORD 清空       empties it.
// The verb may follow the word with or without a separator; IDs are split as
// group_list.h says, and an ID given twice in one command counts once.
// Anything else after the word answers how the commands are written.
//
// Every change reads the file, changes it in memory and writes it whole;
// nothing is written when nothing changes. A command is refused, and the
// file left as it was, when an ID of the command can be no group ID, when the
// file has a line that none can be (清空 aside: it empties such a file too),
// or when the file cannot be written. An ID that is not among the host's
// cached groups is kept, and the reply says how many of the added were not.
//
// Answers go where the command came from (reply_to.h).
//
// Thread contract: runs on the host's calling thread. Changes of both lists
// take one lock, so that two commands at once never lose each other's IDs.
#pragma once

#include <cstddef>

#include "commands/broadcast/group_list.h"
#include "commands/command_context.h"
#include "commands/incoming_messages.h"
#include "commands/reply_to.h"

namespace tovrel {

// How many IDs one list reply shows at most.
inline constexpr std::size_t kListShownIds = 50;

// text is the whole command, beginning with the list's word.
void RunGroupListCommand(CommandContext& context, const ReplyTo& to, std::string_view text, GroupListKind kind);

template <GroupListKind Kind>
void RunGroupListCommand(CommandContext& context, const GroupMessage& message) {
  RunGroupListCommand(context, ReplyInGroup(message), message.text, Kind);
}

template <GroupListKind Kind>
void RunGroupListCommand(CommandContext& context, const FriendMessage& message) {
  RunGroupListCommand(context, ReplyPrivately(message), message.text, Kind);
}

}  // namespace tovrel
