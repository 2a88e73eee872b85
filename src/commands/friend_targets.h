// The users a friend broadcast reaches: the keys of the section [修仙ID] of a
// sibling plug-in's file, 插件数据\Ombrisk\修仙ID.ini under the host program's
// directory. That folder belongs to the other plug-in: this one only reads
// the file, in one piece, each time the command runs.
//
// The file is INI text in GBK. ListSectionKeys scans it itself rather than
// through an INI reader, so duplicate keys and key order come out as written:
//   - the section starts after the first "[" + name + "]" (exact, case-
//     sensitive) and its line break, and ends at the next "[", in a value too;
//   - each line with an "=" gives the text before its first "=" as a key (a
//     line beginning with "=" gives an empty key); blank lines and lines
//     without "=" give nothing; values, even ones holding "=", give nothing;
//   - lines end with CR LF (a bare LF is taken as a line end too);
//   - the keys are then split at "|", so a key holding "|" gives two IDs, and
//     an empty last ID is dropped (the splitting rule of text_rules.h).
// Searches move over double-byte GBK characters whole: a "[" or "=" byte
// inside a Chinese character is part of that character.
//
// Thread-safe: no shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/target_list.h"

namespace tovrel {

inline constexpr std::string_view kFriendSection = "修仙ID";

// The friend ID file under the host's run directory (no trailing backslash);
// empty when the run directory is not known yet.
std::string FriendIdFilePath(std::string_view runDirectory);

// The keys of section `name` in the INI text.
std::vector<std::string> SectionKeysOfText(std::string_view text, std::string_view name);

// SectionKeysOfText of the file at path (GBK); a missing or unreadable file,
// or an empty path, gives none.
TargetList ListSectionKeys(const std::string& path, std::string_view name);

}  // namespace tovrel
