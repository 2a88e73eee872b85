/*
 * Picks the constant texts for a broadcast kind; any value but kGroups gets the friend texts.
 */
#include "commands/broadcast_kind.h"

#include "commands/command_words.h"

namespace tovrel {

KindTexts TextsOf(BroadcastKind kind) {
  if (kind == BroadcastKind::kGroups) return {kGroupBroadcastWord, kGroupStartPrefix, kGroupUnit};
  return {kFriendBroadcastWord, kFriendStartPrefix, kFriendUnit};
}

}  // namespace tovrel
