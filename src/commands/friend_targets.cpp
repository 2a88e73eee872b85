/*
 * Builds the path of the friend ID file, reads the file whole and cuts one section's keys out of
 * its text. The keys are first joined with "|" and then split once, so a "|" inside a key acts
 * just like one between two keys. A missing file, section or "=" gives an empty list.
 */
#include "commands/friend_targets.h"

#include <optional>

#include "commands/plugin_folders.h"
#include "commands/text_rules.h"
#include "platform/files.h"

namespace tovrel {
namespace {

constexpr std::string_view kSiblingFile = "Ombrisk\\修仙ID.ini";

// The position just after the line break at `at` (CR LF, or a bare LF);
// `at` itself when none is there.
std::size_t AfterLineBreak(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
  if (at < text.size() && text[at] == '\n') return at + 1;
  return at;
}

}  // namespace

std::string FriendIdFilePath(std::string_view runDirectory) {
  if (runDirectory.empty()) return {};
  std::string path(runDirectory);
  path.append("\\").append(kPluginDataFolder).append("\\").append(kSiblingFile);
  return path;
}

std::vector<std::string> SectionKeysOfText(std::string_view text, std::string_view name) {
  const std::string header = "[" + std::string(name) + "]";
  const std::size_t h = FindAtBoundary(text, header);
  if (h == std::string_view::npos) return {};
  std::string_view body = text.substr(AfterLineBreak(text, h + header.size()));
  const std::size_t end = FindAtBoundary(body, "[");
  if (end != std::string_view::npos) body = body.substr(0, end);

  std::string keys;
  bool first = true;
  while (!body.empty()) {
    const std::size_t lf = FindAtBoundary(body, "\n");
    // On the last line lf may be npos: substr then takes all that is left, and body becomes empty,
    // which ends the loop.
    std::string_view line = body.substr(0, lf);
    body = lf == std::string_view::npos ? std::string_view() : body.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = FindAtBoundary(line, "=");
    if (equals == std::string_view::npos) continue;
    // Decided by first rather than by keys being empty, so a leading empty key keeps its place:
    // the lines "=1" and "a=2" give "|a".
    if (!first) keys.push_back('|');
    keys.append(line.substr(0, equals));
    first = false;
  }
  if (first) return {};  // no "=" in the section
  return SplitText(keys, "|");
}

TargetList ListSectionKeys(const std::string& path, std::string_view name) {
  if (path.empty()) return {};
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return {};
  return SectionKeysOfText(*text, name);
}

}  // namespace tovrel
