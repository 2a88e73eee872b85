/*
 * Wraps the plug-in's exports for a single driving thread: it passes Init its output buffers and
 * API table, numbers messages and works out the data folder. Load and Init come before any
 * message, since the calls go straight through the export table.
 */
#include "plugin_session.h"

#include <windows.h>

#include <vector>

#include "host_functions.h"

namespace host {

bool PluginSession::Load(const std::wstring& dllPath, std::string& error) { return module_.Load(dllPath, error); }

std::int32_t PluginSession::Init(const std::string& apiTable) {
  // Zero-filled, so a buffer the plug-in leaves untouched reads as an empty string.
  char name[257] = {};
  char description[257] = {};
  // The export takes both buffer addresses as 32-bit integers, so pointers must fit in 32 bits.
  const std::int32_t result = module_.exports().Init(
      static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name)),
      static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(description)), apiTable.c_str());
  name_ = name;
  description_ = description;
  return result;
}

std::int32_t PluginSession::InitWithHostFunctions() { return Init(ApiTableText()); }

std::string PluginSession::NextMessageId(const std::string& given) {
  // The counter moves only when no ID is given: "", "x", "" yields "m1", "x", "m2".
  lastMessageId_ = given.empty() ? "m" + std::to_string(++messageCounter_) : given;
  return lastMessageId_;
}

std::int32_t PluginSession::GroupMessage(const std::string& groupId, const std::string& userId, const std::string& text,
                                         const std::string& messageId) {
  const std::string id = NextMessageId(messageId);
  return module_.exports().onGroupMsg("", groupId.c_str(), userId.c_str(), id.c_str(), text.c_str(), "", "", "");
}

std::int32_t PluginSession::FriendMessage(const std::string& userId, const std::string& text,
                                          const std::string& messageId) {
  const std::string id = NextMessageId(messageId);
  return module_.exports().onFriendMsg("", userId.c_str(), id.c_str(), text.c_str(), "", "", "");
}

std::wstring PluginSession::DataRoot() {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring path(buffer.data(), n);
  // Cuts the program's path before its last backslash, so the result has no trailing one, unlike
  // DataFolder.
  return path.substr(0, path.find_last_of(L'\\')) + L"\\插件数据";
}

std::wstring PluginSession::DataFolder() { return DataRoot() + L"\\Tovrel\\"; }

}  // namespace host
