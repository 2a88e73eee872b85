#include "broadcast_support.h"

#include <windows.h>

#include "plugin_session.h"
#include "support/test_support.h"
#include "text.h"

namespace broadcasttest {
namespace {

void WriteIni(const std::wstring& file, const std::string& section, const std::string& key,
              const std::string& value) {
  CreateDirectoryW(host::PluginSession::DataRoot().c_str(), nullptr);
  CreateDirectoryW(host::PluginSession::DataFolder().c_str(), nullptr);
  const std::wstring path = host::PluginSession::DataFolder() + file;
  WritePrivateProfileStringW(testsupport::Wide(section).c_str(), testsupport::Wide(key).c_str(),
                             testsupport::Wide(value).c_str(), path.c_str());
}

}  // namespace

std::string Utf8(const std::string& gbk) { return host::GbkToUtf8(gbk); }

Json ParseStrict(const std::string& gbk) { return Json::parse(Utf8(gbk), nullptr, false); }

bool IsStrictJson(const std::string& gbk) { return !ParseStrict(gbk).is_discarded(); }

void WriteSettings(const std::string& sendMode, const std::string& templateId) {
  WriteIni(L"config.ini", "发送模式", "发送模式", sendMode);
  WriteIni(L"config.ini", "模版ID", "ID", templateId);
}

void WriteMaster(const std::string& userId) { WriteIni(L"主人.ini", "主人", "主人", userId); }

void WriteFriendFile(const std::string& bytes) {
  const std::wstring folder = host::PluginSession::DataRoot() + L"\\Ombrisk";
  const std::wstring path = folder + L"\\修仙ID.ini";
  if (bytes.empty()) {
    DeleteFileW(path.c_str());
    return;
  }
  CreateDirectoryW(host::PluginSession::DataRoot().c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace broadcasttest
