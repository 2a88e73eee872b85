// The two named lists of group IDs that the master keeps from chat: the
// groups left out of every group broadcast ("排除群") and the groups a
// chosen-groups broadcast reaches ("指定群"). One grammar and one file
// format serve both.
//
// A list is a file in the data folder named after its word ("排除群.txt",
// "指定群.txt"): GBK, one ID a line, written whole with CR LF line ends (a
// temporary file renamed into place). An operator may edit it by hand:
//   - LF line ends are read too, and a UTF-8 byte-order mark at the start
//     is skipped (the IDs are ASCII, so both encodings read the same);
//   - white space (space, tab, full-width space) around an ID is dropped, and
//     a line of white space alone is skipped;
//   - an ID given twice is kept once, where it first stood;
//   - a line that no group ID can be (a control character, a separator of
//     the commands' grammar inside it, more than kMaxGroupIdBytes bytes)
//     refuses the whole file: nothing of it is used, and the refusal names
//     the line and the path.
// A missing file is an empty list.
//
// In commands, IDs are separated by any run of half- or full-width spaces,
// half- or full-width commas, "、", tabs and line breaks.
//
// Thread-safe: pure functions, and files read through Env (a list is written
// whole and renamed, so a reader sees one whole list, never a part of one).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "commands/broadcast/target_list.h"

namespace tovrel {

class Env;

enum class GroupListKind { kExcluded, kChosen };

inline constexpr std::size_t kMaxGroupIdBytes = 64;

// "排除群" or "指定群": the list's command word, which also names its file.
const char* GroupListWord(GroupListKind kind);
// The file's name in the data folder: the word + ".txt".
std::string GroupListFileName(GroupListKind kind);

// Why a text is no group ID: empty when it can be one, else the reason as
// the operator reads it.
std::string GroupIdFault(std::string_view id);

// The IDs of a command's text, split at the separators above; empty parts
// are dropped, repeats kept (the caller counts them).
std::vector<std::string> SplitGroupIds(std::string_view text);

// What a list file gave: its IDs, or why none of it is used.
struct GroupListRead {
  TargetList ids;       // in the file's order, each once; empty for a missing file
  std::string path;     // the file's path; empty before the data folder is known
  std::string refusal;  // empty when the list was read; else why not, with the line and the path
  bool ok() const { return refusal.empty(); }
};

// The list's file text as its bytes hold it; `path` is only quoted.
GroupListRead ParseGroupList(GroupListKind kind, std::string_view bytes, std::string path);

// The list as it stands in the data folder (dataFolder ends with its
// separator, as CommandContext::DataFolder gives it). A file that is there
// but cannot be read is refused, never taken for an empty list.
GroupListRead ReadGroupList(Env& env, const std::string& dataFolder, GroupListKind kind);

// The file text of a list: each ID and CR LF.
std::string GroupListFileText(const TargetList& ids);

}  // namespace tovrel
