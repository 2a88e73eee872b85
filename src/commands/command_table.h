// The chat commands as tables: one row per command, for group messages and
// for one-to-one messages alike.
//
// A row is {word, how the text must match it, whether only the master may
// use it, handler}. Precedence, stated once: the rows are tried in order and
// the first whose word matches the text decides; when it is master-only and
// the sender is not the master, the message is ignored without a reply. No
// other row is tried after a match. (The words are such that a text matches
// at most one of them; the order only matters for a word added later that
// shares its beginning with another: put the longer word first.)
//
// The handler's result is what the export returns to the host: 1 for
// "#设置主人", 0 for everything else.
//
// Thread-safe: constant tables; the handlers run on the host's calling thread.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

enum class WordMatch {
  kExact,   // the whole text is the word, white space typed around it aside (TrimTypedWhiteSpace)
  kPrefix,  // the text begins with the word
};

template <typename Message>
struct ChatCommand {
  const char* word;
  WordMatch match;
  bool masterOnly;
  int (*handler)(CommandContext& context, const Message& message);
};

using GroupCommand = ChatCommand<GroupMessage>;
using FriendCommand = ChatCommand<FriendMessage>;

// The commands of group messages and of one-to-one messages, in precedence order.
std::span<const GroupCommand> GroupCommands();
std::span<const FriendCommand> FriendCommands();

// The row that decides a text, or null when none matches.
const GroupCommand* FindCommand(std::span<const GroupCommand> table, std::string_view text);
const FriendCommand* FindCommand(std::span<const FriendCommand> table, std::string_view text);

}  // namespace tovrel
