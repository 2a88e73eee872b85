// The friend file that a friend broadcast reads, as the sibling plug-in
// keeps it: 插件数据\Ombrisk\修仙ID.ini under this program's directory (the
// plug-in's friend_targets.h says how it is read). The host writes it, so
// that a rehearsal needs no file made by hand in a run directory that the
// demo makes afresh.
// Thread-safe: no shared state; one writer at a time per file.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// The section [修仙ID] with `users` users, one "ID=1" line each (GBK, CR LF):
// prefix + 1 to prefix + users, or 800001 to 800000 + users without a prefix.
std::string FriendFileText(std::size_t users, const std::string& prefix);

// Where the plug-in looks for the file.
std::wstring FriendFilePath();

// Writes `gbk` as the whole file, making its folders. False when it could not.
bool WriteFriendFile(const std::string& gbk);

}  // namespace host
