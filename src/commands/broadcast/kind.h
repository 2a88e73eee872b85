// The broadcast kinds, as one table: a row per kind holds everything that
// differs between them, and KindOf is the only way from a kind to its
// behaviour. Adding a kind means a value of the enum, a row of the table and
// its target source; no other file branches on the kind.
//
// A row holds:
//   - its command word ("发群聊", "发好友"), which also names the kind in the
//     log, in the job file and in the names of its files in the archive
//     (archive_names.h), and its unit ("个群", "个好友");
//   - its start message: "开始群发，总共N个群" or "开始群发好友，总共N个好友";
//   - where its targets come from, with the reason when there are none;
//   - how a target is sent to in each mode and how a message is recalled.
//
// Thread-safe: a constant table and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/broadcast/target_list.h"

namespace tovrel {

class CommandContext;
class HostApi;

enum class BroadcastKind { kGroups, kFriends };

// A broadcast's targets as its source gave them; `whyNone` says why there are
// none (the friend file is missing or empty, no cached group), shown under
// the start message.
struct TargetRead {
  TargetList targets;
  std::string whyNone;
};

struct BroadcastKindRow {
  BroadcastKind kind;
  const char* word;
  const char* unit;
  std::string (*startText)(std::size_t targets);
  TargetRead (*readTargets)(CommandContext& context);
  // Plain-text mode: the text as a new message to the target.
  std::string (*sendText)(const HostApi& host, const std::string& target, const std::string& text);
  // Markdown mode: the template, its parameters and keyboard to the target.
  std::string (*sendMarkdown)(const HostApi& host, const std::string& target, const std::string& templateId,
                              const std::vector<std::string>& params, const std::string& keyboard);
  // Takes back the message `id` sent to the target; non-zero when done.
  std::int32_t (*recall)(const HostApi& host, const std::string& target, const std::string& id);
};

// Every kind, in the enum's order.
std::span<const BroadcastKindRow> BroadcastKinds();
const BroadcastKindRow& KindOf(BroadcastKind kind);
// The kind whose command word is `word`; null when none is.
const BroadcastKindRow* KindOfWord(std::string_view word);

}  // namespace tovrel
