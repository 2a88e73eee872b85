// The groups a group broadcast reaches: the host's cached-group list.
//
// The host answers "取缓存全部群" with a JSON array of group IDs. It is read
// by the strict JSON reader (RFC 8259, scriptjson/json_check.h), never cut
// apart as text:
//   - every element must be a string (its decoded content is the ID) or a
//     number (its literal as written, so that no ID is rounded);
//   - empty IDs are skipped, and an ID given twice is kept once, where it
//     first stood;
//   - anything else (not JSON, not an array, an element of another kind)
//     gives no targets at all: guessing which part is an ID would send to
//     groups nobody named. The host's log then gets a line quoting the
//     start of the reply.
// The group count ("取缓存全部群") and the group broadcast read it the same
// way, so the count is what the broadcast announces.
//
// Thread-safe: pure functions, and the host API bridge.
#pragma once

#include <optional>
#include <string_view>

#include "commands/broadcast/target_list.h"

namespace tovrel {

class HostApi;

// The IDs of a cached-group reply (GBK); nothing when it is no array of IDs.
std::optional<TargetList> CachedGroupIds(std::string_view reply);

// CachedGroupIds of what HostApi::GetCachedGroups answers now; a reply that
// is no array of IDs gives none and a log line.
TargetList ParseCachedGroups(const HostApi& host);

}  // namespace tovrel
