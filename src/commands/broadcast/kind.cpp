#include "commands/broadcast/kind.h"

#include <unordered_set>

#include "commands/broadcast/cached_groups.h"
#include "commands/broadcast/friend_targets.h"
#include "commands/broadcast/group_list.h"
#include "commands/command_context.h"
#include "commands/command_words.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

// targets less the groups of the 排除群 list, or the list's refusal.
TargetRead LeaveOutExcluded(CommandContext& context, TargetList targets) {
  TargetRead read;
  if (context.DataFolder().empty()) {  // before Init no list can exist
    read.targets = std::move(targets);
    return read;
  }
  const GroupListRead excluded = ReadGroupList(context.System(), context.DataFolder(), GroupListKind::kExcluded);
  if (!excluded.ok()) {
    read.refusal = excluded.refusal;
    return read;
  }
  const std::unordered_set<std::string> out(excluded.ids.begin(), excluded.ids.end());
  for (std::string& target : targets)
    (out.count(target) != 0 ? read.excluded : read.targets).push_back(std::move(target));
  return read;
}

TargetRead CachedGroupTargets(CommandContext& context) {
  TargetList cached = ParseCachedGroups(context.Host());
  if (cached.empty()) return {{}, kNoCachedGroupsWhy, {}, {}};
  TargetRead read = LeaveOutExcluded(context, std::move(cached));
  if (read.targets.empty()) read.whyNone = kAllExcludedWhy;
  return read;
}

TargetRead ChosenGroupTargets(CommandContext& context) {
  const GroupListRead chosen = ReadGroupList(context.System(), context.DataFolder(), GroupListKind::kChosen);
  if (!chosen.ok()) return {{}, {}, {}, chosen.refusal};
  if (chosen.ids.empty()) return {{}, {}, {}, kNoChosenGroupsReply};
  TargetRead read = LeaveOutExcluded(context, chosen.ids);  // in the list's order
  if (read.targets.empty()) read.whyNone = kAllExcludedWhy;
  return read;
}

TargetRead FriendFileTargets(CommandContext& context) {
  const std::string path = FriendIdFilePath(context.RunDirectory());
  const std::optional<std::string> text = path.empty() ? std::nullopt : context.System().ReadFile(path);
  TargetRead read;
  if (!text) {
    read.whyNone = NoFriendFileWhy(path);
    return read;
  }
  read.targets = SectionKeysOfText(*text, kFriendSection);
  if (read.targets.empty()) read.whyNone = NoFriendsWhy(path);
  return read;
}

// How a group and a user are sent to and recalled from.
std::string SendGroupText(const HostApi& host, const std::string& target, const std::string& text) {
  return host.SendGroupMessage(target, text, {}, {});
}
std::string SendGroupTemplate(const HostApi& host, const std::string& target, const std::string& templateId,
                              const std::vector<std::string>& params, const std::string& keyboard) {
  return host.SendGroupMarkdown(target, {}, templateId, params, keyboard, {});
}
std::int32_t RecallGroup(const HostApi& host, const std::string& target, const std::string& id) {
  return host.RecallGroupMessage(target, id);
}
std::string SendUserText(const HostApi& host, const std::string& target, const std::string& text) {
  return host.SendPrivateMessage(target, text, {}, {});
}
std::string SendUserTemplate(const HostApi& host, const std::string& target, const std::string& templateId,
                             const std::vector<std::string>& params, const std::string& keyboard) {
  return host.SendPrivateMarkdown(target, {}, templateId, params, keyboard, {});
}
std::int32_t RecallUser(const HostApi& host, const std::string& target, const std::string& id) {
  return host.RecallPrivateMessage(target, id);
}

constexpr BroadcastKindRow kKinds[] = {
    {BroadcastKind::kGroups, kGroupBroadcastWord, kGroupUnit, &GroupStartText, &CachedGroupTargets, true,
     &SendGroupText, &SendGroupTemplate, &RecallGroup},
    {BroadcastKind::kFriends, kFriendBroadcastWord, kFriendUnit, &FriendStartText, &FriendFileTargets, false,
     &SendUserText, &SendUserTemplate, &RecallUser},
    {BroadcastKind::kChosenGroups, kChosenBroadcastWord, kGroupUnit, &GroupStartText, &ChosenGroupTargets, true,
     &SendGroupText, &SendGroupTemplate, &RecallGroup},
};

constexpr bool RowsInEnumOrder() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(RowsInEnumOrder(), "KindOf indexes the table by the enum's value");

}  // namespace

std::span<const BroadcastKindRow> BroadcastKinds() { return kKinds; }

const BroadcastKindRow& KindOf(BroadcastKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

const BroadcastKindRow* KindOfWord(std::string_view word) {
  for (const BroadcastKindRow& row : kKinds) {
    if (word == row.word) return &row;
  }
  return nullptr;
}

}  // namespace tovrel
