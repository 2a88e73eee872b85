#include "commands/broadcast/group_list_commands.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/broadcast/cached_groups.h"
#include "commands/command_words.h"
#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "hostapi/host_api.h"
#include "platform/env.h"
#include "platform/locks.h"

namespace tovrel {
namespace {

enum class Verb { kAdd, kRemove, kShow, kClear };

struct ListCommand {
  Verb verb = Verb::kShow;
  std::vector<std::string> ids;  // each once, in the order given
};

// Changes of either list, from any host thread, one at a time.
Mutex& ListLock() {
  static Mutex lock;
  return lock;
}

std::vector<std::string> Distinct(std::vector<std::string> ids) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> once;
  for (std::string& id : ids) {
    if (seen.insert(id).second) once.push_back(std::move(id));
  }
  return once;
}

// The verb and IDs after the word, or nothing when the text is no command
// of the grammar.
std::optional<ListCommand> ParseListCommand(std::string_view text, std::string_view word) {
  if (!StartsWith(text, word)) return std::nullopt;
  std::vector<std::string> parts = SplitGroupIds(text.substr(word.size()));
  ListCommand command;
  if (parts.empty()) return command;  // the word alone shows the list
  constexpr std::pair<const char*, Verb> kVerbs[] = {
      {kListAddVerb, Verb::kAdd},
      {kListRemoveVerb, Verb::kRemove},
      {kListShowVerb, Verb::kShow},
      {kListClearVerb, Verb::kClear},
  };
  const auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                 [&](const auto& entry) { return StartsWith(parts.front(), entry.first); });
  if (verb == std::end(kVerbs)) return std::nullopt;
  command.verb = verb->second;
  // The first ID may follow the verb without a separator.
  parts.front().erase(0, std::string_view(verb->first).size());
  if (parts.front().empty()) parts.erase(parts.begin());
  command.ids = Distinct(std::move(parts));
  const bool takesIds = command.verb == Verb::kAdd || command.verb == Verb::kRemove;
  if (takesIds == command.ids.empty()) return std::nullopt;
  return command;
}

std::unordered_set<std::string> SetOf(const TargetList& ids) { return {ids.begin(), ids.end()}; }

class ListChange {
 public:
  ListChange(CommandContext& context, const ReplyTo& to, GroupListKind kind)
      : context_(context), to_(to), kind_(kind), word_(GroupListWord(kind)) {}

  void Run(const ListCommand& command) {
    for (const std::string& id : command.ids) {
      if (const std::string why = GroupIdFault(id); !why.empty()) {
        Reply(context_, to_, GroupListBadIdReply(word_, id, why));
        return;
      }
    }
    const std::lock_guard<Mutex> hold(ListLock());
    GroupListRead list = ReadGroupList(context_.System(), context_.DataFolder(), kind_);
    if (command.verb == Verb::kClear) {
      // Whatever the file held, a hand-edited one with a bad line included.
      if (list.path.empty()) return Reply(context_, to_, list.refusal);
      if (!Write(list.path, {})) return;
      return Reply(context_, to_, GroupListClearedReply(word_));
    }
    if (!list.ok()) return Reply(context_, to_, list.refusal);
    switch (command.verb) {
      case Verb::kShow: return Reply(context_, to_, GroupListReply(word_, list.ids, kListShownIds));
      case Verb::kAdd: return Add(std::move(list), command.ids);
      case Verb::kRemove: return Remove(std::move(list), command.ids);
      case Verb::kClear: return;
    }
  }

 private:
  void Add(GroupListRead list, const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> present = SetOf(list.ids);
    std::vector<std::string> added;
    for (const std::string& id : ids) {
      if (present.count(id) == 0) added.push_back(id);
    }
    std::size_t notCached = 0;
    if (!added.empty()) {
      const std::unordered_set<std::string> cached = SetOf(ParseCachedGroups(context_.Host()));
      for (const std::string& id : added) notCached += cached.count(id) == 0 ? 1 : 0;
      list.ids.insert(list.ids.end(), added.begin(), added.end());
      if (!Write(list.path, list.ids)) return;
    }
    Reply(context_, to_,
          GroupListAddedReply(word_, added.size(), list.ids.size(), ids.size() - added.size(), notCached));
  }

  void Remove(GroupListRead list, const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> removing = SetOf(ids);
    const std::size_t before = list.ids.size();
    std::erase_if(list.ids, [&](const std::string& id) { return removing.count(id) != 0; });
    const std::size_t removed = before - list.ids.size();
    if (removed != 0 && !Write(list.path, list.ids)) return;
    Reply(context_, to_, GroupListRemovedReply(word_, removed, list.ids.size(), ids.size() - removed));
  }

  // Writes the list whole; false after answering that it could not be.
  bool Write(const std::string& path, const TargetList& ids) {
    if (context_.System().WriteFileAtomically(path, GroupListFileText(ids))) return true;
    Reply(context_, to_, GroupListNotWrittenReply(word_, path));
    return false;
  }

  CommandContext& context_;
  const ReplyTo& to_;
  GroupListKind kind_;
  const char* word_;
};

}  // namespace

void RunGroupListCommand(CommandContext& context, const ReplyTo& to, std::string_view text, GroupListKind kind) {
  const char* word = GroupListWord(kind);
  const std::optional<ListCommand> command = ParseListCommand(text, word);
  if (!command) return Reply(context, to, GroupListUsageReply(word));
  ListChange(context, to, kind).Run(*command);
}

}  // namespace tovrel
