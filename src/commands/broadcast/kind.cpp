#include "commands/broadcast/kind.h"

#include "commands/command_words.h"
#include "commands/operator_texts.h"

namespace tovrel {

KindTexts TextsOf(BroadcastKind kind) {
  if (kind == BroadcastKind::kGroups) return {kGroupBroadcastWord, kGroupUnit};
  return {kFriendBroadcastWord, kFriendUnit};
}

std::string StartText(BroadcastKind kind, std::size_t targets) {
  return kind == BroadcastKind::kGroups ? GroupStartText(targets) : FriendStartText(targets);
}

}  // namespace tovrel
