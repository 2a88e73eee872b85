/*
 * Builds the text of the friend file and writes it below the data root that PluginSession names;
 * the text must already be GBK, as the bytes go out unchanged.
 */
#include "friend_file.h"

#include <windows.h>

#include "plugin_session.h"

namespace host {

std::string FriendFileText(std::size_t users, const std::string& prefix) {
  std::string text = "[修仙ID]\r\n";
  for (std::size_t i = 1; i <= users; ++i) {
    // With 2 users, the prefix "u" gives u1 and u2, and an empty prefix gives 800001 and 800002.
    text += (prefix.empty() ? std::to_string(800000 + i) : prefix + std::to_string(i)) + "=1\r\n";
  }
  return text;
}

std::wstring FriendFilePath() { return PluginSession::DataRoot() + L"\\Ombrisk\\修仙ID.ini"; }

bool WriteFriendFile(const std::string& gbk) {
  const std::wstring root = PluginSession::DataRoot();
  // CreateDirectoryW makes one level at a time, so the root comes first. Its result is ignored
  // because an existing folder also counts as failure; a folder that is really absent shows up
  // when the file is opened.
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\Ombrisk").c_str(), nullptr);
  HANDLE file =
      CreateFileW(FriendFilePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, gbk.data(), static_cast<DWORD>(gbk.size()), &written, nullptr) && written == gbk.size();
  // CloseHandle stands first so that the handle is closed even when the write failed.
  return CloseHandle(file) && ok;
}

}  // namespace host
