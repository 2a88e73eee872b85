// The users a friend broadcast reaches: the keys of the section [修仙ID] of a
// sibling plug-in's file, 插件数据\Ombrisk\修仙ID.ini under the host program's
// directory. That folder belongs to the other plug-in: this one only reads
// the file, in one piece, each time the command runs.
//
// The file is INI text in GBK, read line by line the way the system's
// profile functions read it (lines end with LF or CR LF; white space at
// either end of a line, a key or a value does not count, see
// TrimProfileWhiteSpace in text_rules.h):
//   - a section starts at a line that begins with "[" and holds a "]": its
//     name is the text between the "[" and the last "]". The friends'
//     section is the first one named exactly 修仙ID (case-sensitive); it
//     ends at the next section line. A "[" anywhere else in a line is text;
//   - each line of the section with an "=" gives the text before its first
//     "=", trimmed, as a user ID; blank lines and lines without "=" give
//     nothing, nor do values, even ones holding "=";
//   - an empty ID is skipped, and an ID given twice is kept once, where it
//     first stood.
// Searches move over double-byte GBK characters whole: a "[", "]" or "="
// byte inside a Chinese character is part of that character.
//
// Thread-safe: no shared state.
#pragma once

#include <string>
#include <string_view>

#include "commands/broadcast/target_list.h"

namespace tovrel {

class Env;

inline constexpr std::string_view kFriendSection = "修仙ID";

// The friend ID file under the host's run directory (no trailing backslash);
// empty when the run directory is not known yet.
std::string FriendIdFilePath(std::string_view runDirectory);

// The keys of section `name` in the INI text.
TargetList SectionKeysOfText(std::string_view text, std::string_view name);

// SectionKeysOfText of the file at path (GBK); a missing or unreadable file,
// or an empty path, gives none.
TargetList ListSectionKeys(Env& files, const std::string& path, std::string_view name);

}  // namespace tovrel
