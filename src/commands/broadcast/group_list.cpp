#include "commands/broadcast/group_list.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "commands/command_words.h"
#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "platform/env.h"

namespace tovrel {
namespace {

constexpr std::string_view kFullWidthSpace = "　";
constexpr std::string_view kFullWidthComma = "，";
constexpr std::string_view kEnumerationComma = "、";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The character at `at` as a text of its own.
std::string_view CharacterAt(std::string_view text, std::size_t at) {
  return text.substr(at, GbkCharacterLength(text, at));
}

// A separator of the commands' grammar that a file line may not hold inside
// an ID (tabs and line breaks are control characters there).
bool IsSeparatorInLine(std::string_view character) {
  return character == " " || character == "," || character == kFullWidthSpace || character == kFullWidthComma ||
         character == kEnumerationComma;
}

bool IsSeparatorInCommand(std::string_view character) {
  return IsSeparatorInLine(character) || character == "\t" || character == "\r" || character == "\n";
}

bool IsLineWhiteSpace(std::string_view character) {
  return character == " " || character == "\t" || character == kFullWidthSpace;
}

// line without the white space at its ends.
std::string_view TrimLine(std::string_view line) {
  while (!line.empty()) {
    if (line.front() == ' ' || line.front() == '\t') {
      line.remove_prefix(1);
    } else if (line.starts_with(kFullWidthSpace)) {
      line.remove_prefix(kFullWidthSpace.size());
    } else {
      break;
    }
  }
  // From the end, whole characters only: step through to find the last
  // character that is no white space.
  std::size_t keep = 0;
  for (std::size_t at = 0; at < line.size(); at += GbkCharacterLength(line, at)) {
    if (!IsLineWhiteSpace(CharacterAt(line, at))) keep = at + GbkCharacterLength(line, at);
  }
  return line.substr(0, keep);
}

}  // namespace

const char* GroupListWord(GroupListKind kind) {
  switch (kind) {
    case GroupListKind::kExcluded: return kExcludedGroupsWord;
    case GroupListKind::kChosen: return kChosenGroupsWord;
  }
  return kExcludedGroupsWord;
}

std::string GroupListFileName(GroupListKind kind) { return std::string(GroupListWord(kind)) + ".txt"; }

std::string GroupIdFault(std::string_view id) {
  for (std::size_t at = 0; at < id.size(); at += GbkCharacterLength(id, at)) {
    if (IsControl(static_cast<unsigned char>(id[at]))) return kIdHasControlCharacter;
    if (IsSeparatorInLine(CharacterAt(id, at))) return kIdHasSeparator;
  }
  if (id.size() > kMaxGroupIdBytes) return IdTooLongWhy(kMaxGroupIdBytes);
  return {};
}

std::vector<std::string> SplitGroupIds(std::string_view text) {
  std::vector<std::string> ids;
  std::string current;
  for (std::size_t at = 0; at < text.size(); at += GbkCharacterLength(text, at)) {
    const std::string_view character = CharacterAt(text, at);
    if (IsSeparatorInCommand(character)) {
      if (!current.empty()) ids.push_back(std::move(current));
      current.clear();
    } else {
      current.append(character);
    }
  }
  if (!current.empty()) ids.push_back(std::move(current));
  return ids;
}

GroupListRead ParseGroupList(GroupListKind kind, std::string_view bytes, std::string path) {
  GroupListRead read;
  read.path = std::move(path);
  if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  std::unordered_set<std::string_view> seen;
  std::size_t lineNumber = 0;
  while (!bytes.empty()) {
    ++lineNumber;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimLine(line);
    if (line.empty()) continue;
    if (const std::string why = GroupIdFault(line); !why.empty()) {
      read.ids.clear();
      read.refusal = GroupListBadLineText(GroupListWord(kind), lineNumber, why, read.path);
      return read;
    }
    if (seen.insert(line).second) read.ids.emplace_back(line);
  }
  return read;
}

GroupListRead ReadGroupList(Env& env, const std::string& dataFolder, GroupListKind kind) {
  const std::string name = GroupListFileName(kind);
  const std::string path = DataFilePath(dataFolder, name);
  if (path.empty()) {
    GroupListRead read;
    read.refusal = GroupListNoFolderText(GroupListWord(kind));
    return read;
  }
  if (const std::optional<std::string> bytes = env.ReadFile(path)) return ParseGroupList(kind, *bytes, path);
  GroupListRead read;
  read.path = path;
  // The folder as the file functions name it, without its closing separator.
  const std::vector<std::string> files = env.ListFiles(dataFolder.substr(0, dataFolder.size() - 1));
  if (std::find(files.begin(), files.end(), name) != files.end()) {
    read.refusal = GroupListUnreadableText(GroupListWord(kind), path);
  }
  return read;
}

std::string GroupListFileText(const TargetList& ids) {
  std::string text;
  for (const std::string& id : ids) {
    text += id;
    text += "\r\n";
  }
  return text;
}

}  // namespace tovrel
