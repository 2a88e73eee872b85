#include "commands/broadcast/kind.h"

#include "commands/broadcast/cached_groups.h"
#include "commands/broadcast/friend_targets.h"
#include "commands/command_context.h"
#include "commands/command_words.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

TargetRead CachedGroupTargets(CommandContext& context) {
  TargetRead read{ParseCachedGroups(context.Host()), {}};
  if (read.targets.empty()) read.whyNone = kNoCachedGroupsWhy;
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

constexpr BroadcastKindRow kKinds[] = {
    {BroadcastKind::kGroups, kGroupBroadcastWord, kGroupUnit, &GroupStartText, &CachedGroupTargets,
     [](const HostApi& host, const std::string& target, const std::string& text) {
       return host.SendGroupMessage(target, text, {}, {});
     },
     [](const HostApi& host, const std::string& target, const std::string& templateId,
        const std::vector<std::string>& params,
        const std::string& keyboard) { return host.SendGroupMarkdown(target, {}, templateId, params, keyboard, {}); },
     [](const HostApi& host, const std::string& target, const std::string& id) {
       return host.RecallGroupMessage(target, id);
     }},
    {BroadcastKind::kFriends, kFriendBroadcastWord, kFriendUnit, &FriendStartText, &FriendFileTargets,
     [](const HostApi& host, const std::string& target, const std::string& text) {
       return host.SendPrivateMessage(target, text, {}, {});
     },
     [](const HostApi& host, const std::string& target, const std::string& templateId,
        const std::vector<std::string>& params,
        const std::string& keyboard) { return host.SendPrivateMarkdown(target, {}, templateId, params, keyboard, {}); },
     [](const HostApi& host, const std::string& target, const std::string& id) {
       return host.RecallPrivateMessage(target, id);
     }},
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
