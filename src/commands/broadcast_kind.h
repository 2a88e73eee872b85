// The two kinds of broadcast and the words each is told by: its command word
// ("发群聊", "发好友", also what its log lines and report name begin with),
// its start message and its unit ("个群", "个好友").
//
// Thread-safe: constants.
#pragma once

namespace tovrel {

enum class BroadcastKind { kGroups, kFriends };

struct KindTexts {
  const char* word;
  const char* startPrefix;
  const char* unit;
};

KindTexts TextsOf(BroadcastKind kind);

}  // namespace tovrel
