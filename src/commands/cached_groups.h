// The groups a group broadcast reaches: the host's cached-group list.
//
// Thread-safe: reads the host API bridge only.
#pragma once

#include <string_view>

#include "commands/target_list.h"

namespace tovrel {

class HostApi;

// The IDs in a cached-group reply: the JSON array text with the first "[",
// the first "]" and every quotation mark removed, split at ",", untrimmed and
// in order. An empty reply or an empty array gives none.
TargetList CachedGroupIds(std::string_view reply);

// CachedGroupIds of what HostApi::GetCachedGroups answers now.
TargetList ParseCachedGroups(const HostApi& host);

}  // namespace tovrel
