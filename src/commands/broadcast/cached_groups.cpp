#include "commands/broadcast/cached_groups.h"

#include <unordered_set>

#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/codepage.h"
#include "scriptjson/json_check.h"

namespace tovrel {
namespace {

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

std::size_t SkipWhite(std::u16string_view text, std::size_t at) {
  while (at < text.size() && IsWhite(text[at])) ++at;
  return at;
}

// One past the closing quotation mark of the string that opens at `quote`.
// REQUIRES: a valid JSON string there.
std::size_t StringEnd(std::u16string_view text, std::size_t quote) {
  std::size_t i = quote + 1;
  while (text[i] != u'"') i += text[i] == u'\\' ? 2 : 1;
  return i + 1;
}

// One past the number that starts at `at`. REQUIRES: a valid JSON number there.
std::size_t NumberEnd(std::u16string_view text, std::size_t at) {
  while (at < text.size() && text[at] != u',' && text[at] != u']' && !IsWhite(text[at])) ++at;
  return at;
}

}  // namespace

std::optional<TargetList> CachedGroupIds(std::string_view reply) {
  const std::u16string text = GbkToWide(reply);
  if (!detail::CheckJsonText(text).ok) return std::nullopt;
  // Valid JSON from here on: only the kinds of the elements are left to check.
  std::u16string_view json(text);
  std::size_t at = SkipWhite(json, 0);
  if (json[at] != u'[') return std::nullopt;
  TargetList ids;
  std::unordered_set<std::string> seen;
  at = SkipWhite(json, at + 1);
  while (json[at] != u']') {
    std::string id;
    if (json[at] == u'"') {
      const std::size_t end = StringEnd(json, at);
      id = WideToGbk(detail::CheckJsonText(json.substr(at, end - at)).stringValue);
      at = end;
    } else if (json[at] == u'-' || (json[at] >= u'0' && json[at] <= u'9')) {
      const std::size_t end = NumberEnd(json, at);
      id = WideToGbk(json.substr(at, end - at));
      at = end;
    } else {
      return std::nullopt;  // an object, an array, true, false or null
    }
    if (!id.empty() && seen.insert(id).second) ids.push_back(std::move(id));
    at = SkipWhite(json, at);
    if (json[at] == u',') at = SkipWhite(json, at + 1);
  }
  return ids;
}

TargetList ParseCachedGroups(const HostApi& host) {
  const std::string reply = host.GetCachedGroups();
  std::optional<TargetList> ids = CachedGroupIds(reply);
  if (ids) return std::move(*ids);
  host.Log(BadCachedGroupsLine(reply));
  return {};
}

}  // namespace tovrel
