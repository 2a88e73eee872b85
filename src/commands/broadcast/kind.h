// The two kinds of broadcast and the words each is told by: its command word
// ("发群聊", "发好友", also what its log lines and report name begin with)
// and its unit ("个群", "个好友").
//
// Thread-safe: constants and pure functions.
#pragma once

#include <cstddef>
#include <string>

namespace tovrel {

enum class BroadcastKind { kGroups, kFriends };

struct KindTexts {
  const char* word;
  const char* unit;
};

KindTexts TextsOf(BroadcastKind kind);

// The start message: "开始群发，总共N个群" or "开始群发好友，总共N个好友".
std::string StartText(BroadcastKind kind, std::size_t targets);

}  // namespace tovrel
