/*
 * Turns the host's cached-group reply into broadcast targets by plain text edits, without JSON
 * parsing.
 */
#include "commands/cached_groups.h"

#include "commands/text_rules.h"
#include "hostapi/host_api.h"

namespace tovrel {

TargetList CachedGroupIds(std::string_view reply) {
  std::string text = ReplaceFirst(reply, "[", "");
  text = ReplaceFirst(text, "]", "");
  // For example, ["12","34"] has become "12","34" here and leaves as 12,34.
  text = ReplaceAll(text, "\"", "");
  return SplitText(text, ",");
}

TargetList ParseCachedGroups(const HostApi& host) { return CachedGroupIds(host.GetCachedGroups()); }

}  // namespace tovrel
