// The substitute host: loads Tovrel.dll the way the host framework does,
// hands it an API table of the host's own functions, records every call
// and answers like the platform.
//
//   tovrel-host [options] [path to Tovrel.dll]
//     (no mode)           the default scenario: bind a master, then run the
//                         master's commands (count, broadcasts in both send
//                         modes, a friend broadcast, a template reply) and
//                         show others ignored
//     --interactive, -i   type chat lines yourself
//     --group ID          the group to speak in (interactive; default 10001)
//     --user ID           the user to speak as (interactive; default 20001)
//     --groups JSON       the cached-group list the host reports
//     --record FILE       write every host call to FILE (JSON lines) as it comes
//   Without a path, the Tovrel.dll next to this program is loaded.
#include <windows.h>

#include <string>
#include <vector>

#include "call_format.h"
#include "host_record.h"
#include "interactive.h"
#include "plugin_session.h"
#include "scenario.h"
#include "text.h"

namespace {

constexpr const char* kUsage =
    "usage: tovrel-host [--interactive] [--group ID] [--user ID] [--groups JSON] [--record FILE] [Tovrel.dll]\n";

std::string Gbk(const std::wstring& wide) { return host::Utf8ToGbk(host::WideToUtf8(wide)); }

std::wstring DefaultDllPath() {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring path(buffer.data(), n);
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"Tovrel.dll";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  host::PrepareTerminal();
  bool interactive = false;
  std::wstring dllPath;
  std::wstring recordPath;
  host::InteractiveOptions chat;
  host::ScenarioOptions scenario;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--interactive" || arg == L"-i") {
      interactive = true;
    } else if (arg == L"--group" && hasValue) {
      chat.groupId = Gbk(argv[++i]);
    } else if (arg == L"--user" && hasValue) {
      chat.userId = Gbk(argv[++i]);
    } else if (arg == L"--groups" && hasValue) {
      chat.cachedGroups = scenario.cachedGroups = Gbk(argv[++i]);
    } else if (arg == L"--record" && hasValue) {
      recordPath = argv[++i];
    } else if (arg == L"--help" || arg == L"-h") {
      host::Print(kUsage);
      return 0;
    } else if (!arg.empty() && arg[0] != L'-' && dllPath.empty()) {
      dllPath = arg;
    } else {
      host::Print(kUsage);
      return 2;
    }
  }
  if (dllPath.empty()) dllPath = DefaultDllPath();
  host::RecordJournal journal;
  if (!recordPath.empty()) {
    if (!journal.Open(recordPath)) {
      host::Print("tovrel-host: cannot write the record file\n");
      return 1;
    }
    host::HostRecord::Instance().SetJournal([&journal](const host::HostCall& call) { journal.Write(call); });
  }

  int result;
  if (interactive) {
    chat.dllPath = dllPath;
    result = host::RunInteractive(chat);
  } else {
    scenario.dllPath = dllPath;
    result = host::RunDefaultScenario(scenario, [](std::string_view utf8) { host::Print(utf8); });
  }
  host::HostRecord::Instance().SetJournal(nullptr);
  if (!recordPath.empty() && !journal.ok()) {
    host::Print("tovrel-host: cannot write the record file\n");
    if (result == 0) result = 1;
  }
  return result;
}
