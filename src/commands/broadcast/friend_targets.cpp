#include "commands/broadcast/friend_targets.h"

#include <optional>
#include <unordered_set>

#include "commands/data_folder.h"
#include "commands/text_rules.h"
#include "platform/env.h"

namespace tovrel {
namespace {

constexpr std::string_view kSiblingFile = "Ombrisk\\修仙ID.ini";

// The byte index of the last `c` at a character boundary, or npos.
std::size_t FindLastAtBoundary(std::string_view text, char c) {
  std::size_t last = std::string_view::npos;
  for (std::size_t at = 0; at < text.size(); at += GbkCharacterLength(text, at)) {
    if (text[at] == c) last = at;
  }
  return last;
}

// The name of the section that a trimmed line opens, or nothing when the line
// opens none.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = FindLastAtBoundary(line, ']');
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(1, close - 1);
}

}  // namespace

std::string FriendIdFilePath(std::string_view runDirectory) {
  if (runDirectory.empty()) return {};
  std::string path(runDirectory);
  path.append("\\").append(kPluginDataFolder).append("\\").append(kSiblingFile);
  return path;
}

TargetList SectionKeysOfText(std::string_view text, std::string_view name) {
  TargetList keys;
  std::unordered_set<std::string> seen;
  bool inSection = false;
  while (!text.empty()) {
    const std::size_t lf = FindAtBoundary(text, "\n");
    const std::string_view line = TrimProfileWhiteSpace(text.substr(0, lf));
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (const std::optional<std::string_view> section = SectionName(line)) {
      if (inSection) break;  // the friends' section has ended
      inSection = *section == name;
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = FindAtBoundary(line, "=");
    if (equals == std::string_view::npos) continue;
    std::string key(TrimProfileWhiteSpace(line.substr(0, equals)));
    if (!key.empty() && seen.insert(key).second) keys.push_back(std::move(key));
  }
  return keys;
}

TargetList ListSectionKeys(Env& files, const std::string& path, std::string_view name) {
  if (path.empty()) return {};
  const std::optional<std::string> text = files.ReadFile(path);
  if (!text) return {};
  return SectionKeysOfText(*text, name);
}

}  // namespace tovrel
