// The groups a group broadcast reaches: the host's cached-group list.
//
// Thread-safe: reads the host API bridge only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

class HostApi;

// The IDs in a cached-group reply: the JSON array text with the first "[",
// the first "]" and every quotation mark removed, split at ",", untrimmed and
// in order. An empty reply or an empty array gives none.
std::vector<std::string> CachedGroupIds(std::string_view reply);

// CachedGroupIds of what HostApi::GetCachedGroups answers now.
std::vector<std::string> ParseCachedGroups(const HostApi& host);

}  // namespace tovrel
