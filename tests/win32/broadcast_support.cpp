#include "broadcast_support.h"

#include <windows.h>

#include <algorithm>

#include "hostapi/host_abi.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"
#include "text.h"

namespace broadcasttest {
namespace {

void WriteIni(const std::wstring& file, const std::string& section, const std::string& key, const std::string& value) {
  // CreateDirectoryW makes one level at a time, so the root must come before the folder; where a
  // folder already exists the call fails and changes nothing.
  CreateDirectoryW(host::PluginSession::DataRoot().c_str(), nullptr);
  CreateDirectoryW(host::PluginSession::DataFolder().c_str(), nullptr);
  const std::wstring path = host::PluginSession::DataFolder() + file;
  WritePrivateProfileStringW(testsupport::Wide(section).c_str(), testsupport::Wide(key).c_str(),
                             testsupport::Wide(value).c_str(), path.c_str());
}

namespace abi = tovrel::hostabi;
using testsupport::Record;

}  // namespace

void WaitForQuiet() { Record().WaitForQuiet(kQuietMs, kQuietMaxMs); }

Texts Ids(int n, int first, const std::string& prefix) {
  Texts ids;
  for (int i = first; i < first + n; ++i) ids.push_back(prefix + std::to_string(i));
  return ids;
}

std::string GroupList(const Texts& ids) {
  std::string json = "[";
  for (const std::string& id : ids) json += (json.size() > 1 ? ",\"" : "\"") + id + "\"";
  return json + "]";
}

std::string GroupList(int n) { return GroupList(Ids(n)); }

Texts GroupTexts(const std::vector<host::HostCall>& calls) {
  Texts texts;
  for (const host::HostCall& call : calls) {
    if (call.function == abi::kSendGroupMessage && call.arguments.at(0) == testsupport::kGroup) {
      texts.push_back(call.arguments[1]);
    }
  }
  return texts;
}

Texts GroupTexts() { return GroupTexts(Record().Calls()); }

Texts LogLines() {
  Texts lines;
  for (const host::HostCall& call : Record().CallsTo(abi::kLog)) lines.push_back(call.arguments.at(0));
  return lines;
}

std::size_t CountContaining(const Texts& texts, const std::string& part) {
  return static_cast<std::size_t>(std::count_if(
      texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; }));
}

std::size_t LogCount(const std::string& part) { return CountContaining(LogLines(), part); }

bool WaitForLog(const std::string& part, std::size_t count, unsigned timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (LogCount(part) < count) {
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
  return true;
}

bool WaitForEnds(unsigned timeoutMs) {
  const Texts lines = LogLines();
  // A broadcast's start line holds 开始：共 and its end 结束：已发送; a
  // recall's 撤回群发开始： and 撤回群发结束：已撤回.
  const std::size_t begun = CountContaining(lines, "开始：共") + CountContaining(lines, "撤回群发开始：");
  return WaitForLog("结束：已", begun, timeoutMs);
}

std::string Utf8(const std::string& gbk) { return host::GbkToUtf8(gbk); }

// The last argument switches exceptions off: malformed text gives a discarded value, which a
// caller must test for before reading members.
Json ParseStrict(const std::string& gbk) { return Json::parse(Utf8(gbk), nullptr, false); }

bool IsStrictJson(const std::string& gbk) { return !ParseStrict(gbk).is_discarded(); }

void WriteSettings(const std::string& sendMode, const std::string& templateId) {
  WriteIni(L"config.ini", "发送模式", "发送模式", sendMode);
  WriteIni(L"config.ini", "模版ID", "ID", templateId);
}

void WriteLimits(const std::string& retryLimitSeconds, const std::string& maxWorkers) {
  WriteIni(L"config.ini", "群发", "重试上限秒数", retryLimitSeconds);
  WriteIni(L"config.ini", "群发", "最多线程数", maxWorkers);
}

void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
  WriteIni(L"config.ini", section, key, value);
}

void WriteMaster(const std::string& userId) { WriteIni(L"主人.ini", "主人", "主人", userId); }

void FreshInstallation(const std::string& masterId) {
  testsupport::RemoveTree(host::PluginSession::DataRoot());
  testsupport::Record().Reset();
  WriteMaster(masterId);
}

std::string StartFresh(host::PluginSession& plugin, const std::string& masterId) {
  FreshInstallation(masterId);
  std::string error;
  if (!plugin.Load(testsupport::DllPath(), error)) return error;
  if (plugin.InitWithHostFunctions() != 1) return "Init did not answer 1";
  return {};
}

void WriteFriendFile(const std::string& bytes) {
  const std::wstring folder = host::PluginSession::DataRoot() + L"\\Ombrisk";
  const std::wstring path = folder + L"\\修仙ID.ini";
  if (bytes.empty()) {
    DeleteFileW(path.c_str());
    return;
  }
  CreateDirectoryW(host::PluginSession::DataRoot().c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  // CREATE_ALWAYS drops the bytes of an earlier call. Nothing is shared, so the file cannot be
  // opened elsewhere until CloseHandle.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::vector<std::string> ReportNames() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = host::PluginSession::DataFolder() + L"群发记录\\*.csv";
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(testsupport::Gbk(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

CsvRows ReadReport(const std::string& name) {
  const std::wstring path = host::PluginSession::DataFolder() + L"群发记录\\" + testsupport::Wide(name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string bytes;
  if (file != INVALID_HANDLE_VALUE) {
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
  }
  CsvRows rows;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) return rows;  // no byte-order mark: no report
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 3; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
        // Two quotation marks inside a quoted field stand for one: "a""b" is read as a"b.
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && field.empty()) {
      // A quotation mark opens quoting only while the field is still empty; further in, it is kept
      // as text.
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
      ++i;
    } else {
      // A carriage return or line feed outside the CR LF pair also lands here and stays in the
      // field.
      field += c;
    }
  }
  // Bytes left after the last CR LF, such as a closing a,b, become one marker row, so a comparison
  // with the expected rows fails.
  if (!field.empty() || !row.empty()) rows.push_back({"(a row without its CR LF)"});
  return rows;
}

void BroadcastFixture::SetUp() { ASSERT_EQ(StartFresh(plugin_, testsupport::kOwner), ""); }

void BroadcastFixture::TearDown() {
  Settle();
  Finish();
}

void BroadcastFixture::Settle() {
  WaitForEnds(kEndsMaxMs);
  WaitForQuiet();
}

void BroadcastFixture::Finish() {
  plugin_.Unload();
  Record().Reset();
  testsupport::RemoveTree(host::PluginSession::DataRoot());
}

void BroadcastFixture::Settings(const char* mode, const std::string& templateId) {
  WriteSettings(mode, templateId);
  plugin_.Enable();
}

// With an ID of its own a message goes to the export directly: it touches
// no state of the session, so that several threads may send at once.
std::int32_t BroadcastFixture::Master(const std::string& text, const std::string& messageId) {
  if (messageId.empty()) return plugin_.GroupMessage(testsupport::kGroup, testsupport::kOwner, text);
  return plugin_.exports().onGroupMsg("", testsupport::kGroup, testsupport::kOwner, messageId.c_str(), text.c_str(), "",
                                      "", "");
}

std::int32_t BroadcastFixture::MasterPrivately(const std::string& text, const std::string& messageId) {
  if (messageId.empty()) return plugin_.FriendMessage(testsupport::kOwner, text);
  return plugin_.exports().onFriendMsg("", testsupport::kOwner, messageId.c_str(), text.c_str(), "", "", "");
}

}  // namespace broadcasttest
