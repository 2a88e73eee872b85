// A broadcast to many simulated groups, in worker mode and in plain-text mode:
// the real Tovrel.dll loaded into this program, which plays a host whose
// functions answer at once. A Windows console program, run under Wine by
// bench/run.sh --wine; it times itself and prints one line per figure.
//
//   bench_broadcast.exe [groups] [path to Tovrel.dll]   (default 1000 groups;
//   the DLL from TOVREL_DLL, else ..\bin\Tovrel.dll beside this program)
//
// The pacing of a broadcast is one target per 20 ms, so N targets take at
// least N x 20 ms; the figure of merit is the total time over that floor,
// 1.03 at most, that is under 0.6 ms of the plug-in's own work per target,
// with the host's log taking the broadcast's lines and the delivery report
// written (its rows are counted after each run).
// Worker mode counts until the handler returns (the last worker started) and
// until the last worker's send arrived; plain-text mode until the handler
// returns with every send done. Threads, memory and CPU time are the process's, less
// what it had before the broadcast, sampled every 10 ms.
#include <windows.h>
// windows.h first: these need its types.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

namespace {

using bench::ExeDirectory;
using bench::ThreadCount;

using Text = const char*;

// --- Clock --------------------------------------------------------------------

double NowMs() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// --- The host: instant answers, counted -----------------------------------------

const char* const kSent = "{\"code\":0,\"message\":\"ok\"}";
std::string g_groups = "[]";
std::atomic<int> g_markdownSends{0};
std::atomic<int> g_plainSends{0};
std::vector<double> g_sendTimes;  // arrival of each target send, by send index
std::string g_groupId;            // the group the command comes from: its replies are not target sends

void NoteSend(std::atomic<int>& counter) {
  const int index = counter++;
  if (index >= 0 && static_cast<std::size_t>(index) < g_sendTimes.size()) g_sendTimes[index] = NowMs();
}

Text __stdcall Log(Text) { return ""; }
Text __stdcall CachedGroups() { return g_groups.c_str(); }
Text __stdcall SendGroupMessage(Text group, Text, Text, Text) {
  if (g_groupId != group) NoteSend(g_plainSends);
  return kSent;
}
Text __stdcall SendGroupMarkdown(Text, Text, Text, Text, Text, Text) {
  NoteSend(g_markdownSends);
  return kSent;
}

std::string ApiTable() {
  auto entry = [](const char* name, auto fn) {
    return "\"" + std::string(name) + "\":" + std::to_string(reinterpret_cast<std::uintptr_t>(fn));
  };
  return "{" + entry("输出日志", &Log) + "," + entry("取缓存全部群", &CachedGroups) + "," +
         entry("发送群消息", &SendGroupMessage) + "," + entry("发送群markdown", &SendGroupMarkdown) + "}";
}

// --- The process: threads and memory ------------------------------------------

// Committed private memory (the commit charge: under Wine PrivateUsage reads 0).
std::size_t CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

// Address space in use, thread stack reservations included.
std::size_t AddressSpaceBytes() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  return static_cast<std::size_t>(status.ullTotalVirtual - status.ullAvailVirtual);
}

double Megabytes(std::size_t peak, std::size_t base) {
  return peak > base ? static_cast<double>(peak - base) / (1024.0 * 1024.0) : 0.0;
}

// Samples the process while a broadcast runs.
class Monitor {
 public:
  Monitor() : baseThreads_(ThreadCount()), baseCommitted_(CommittedBytes()), baseAddressSpace_(AddressSpaceBytes()) {
    sampler_ = std::thread([this] {
      while (!stop_) {
        peakThreads_ = std::max(peakThreads_.load(), ThreadCount());
        peakCommitted_ = std::max(peakCommitted_.load(), CommittedBytes());
        peakAddressSpace_ = std::max(peakAddressSpace_.load(), AddressSpaceBytes());
        Sleep(10);
      }
    });
  }
  ~Monitor() { Stop(); }
  void Stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
  }
  // Less the sampler itself.
  int PeakExtraThreads() const { return peakThreads_ - baseThreads_ - 1; }
  double PeakExtraCommittedMb() const { return Megabytes(peakCommitted_, baseCommitted_); }
  double PeakExtraAddressSpaceMb() const { return Megabytes(peakAddressSpace_, baseAddressSpace_); }

 private:
  const int baseThreads_;
  const std::size_t baseCommitted_;
  const std::size_t baseAddressSpace_;
  std::atomic<int> peakThreads_{0};
  std::atomic<std::size_t> peakCommitted_{0};
  std::atomic<std::size_t> peakAddressSpace_{0};
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

// --- The plug-in --------------------------------------------------------------

using InitFn = std::int32_t(__stdcall*)(std::int32_t, std::int32_t, const char*);
using VoidFn = void(__stdcall*)();
using Msg8Fn = std::int32_t(__stdcall*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                        const char*, const char*);

std::wstring DllPath(int argc, char** argv) {
  if (argc > 2) {
    wchar_t wide[MAX_PATH * 4];
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, wide, MAX_PATH * 4);
    return wide;
  }
  wchar_t value[MAX_PATH * 4];
  if (GetEnvironmentVariableW(L"TOVREL_DLL", value, MAX_PATH * 4) > 0) {
    std::wstring unix = value;
    std::replace(unix.begin(), unix.end(), L'/', L'\\');
    return unix[0] == L'\\' ? L"Z:" + unix : unix;
  }
  return ExeDirectory() + L"\\..\\bin\\Tovrel.dll";
}

void WriteSettings(const wchar_t* mode) {
  const std::wstring root = ExeDirectory() + L"\\插件数据";
  const std::wstring folder = root + L"\\Tovrel\\";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  WritePrivateProfileStringW(L"主人", L"主人", L"20001", (folder + L"主人.ini").c_str());
  WritePrivateProfileStringW(L"发送模式", L"发送模式", mode, (folder + L"config.ini").c_str());
  WritePrivateProfileStringW(L"模版ID", L"ID", L"102000001_1", (folder + L"config.ini").c_str());
}

// The delivery reports of the runs: the rows of each (less the header),
// and the files removed.
std::vector<int> TakeReports() {
  const std::wstring folder = ExeDirectory() + L"\\插件数据\\Tovrel\\群发记录\\";
  std::vector<int> rows;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*.csv").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return rows;
  do {
    const std::wstring path = folder + found.cFileName;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    int lines = 0;
    char chunk[65536];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      lines += static_cast<int>(std::count(chunk, chunk + got, '\n'));
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    rows.push_back(lines - 1);
    DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The broadcast's job file beside its report.
  search = FindFirstFileW((folder + L"*.job.json").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
  return rows;
}

void RemoveSettings() {
  const std::wstring root = ExeDirectory() + L"\\插件数据";
  DeleteFileW((root + L"\\Tovrel\\主人.ini").c_str());
  DeleteFileW((root + L"\\Tovrel\\config.ini").c_str());
  RemoveDirectoryW((root + L"\\Tovrel").c_str());
  RemoveDirectoryW(root.c_str());
}

struct Plugin {
  HMODULE module = nullptr;
  Msg8Fn onGroupMsg = nullptr;
  VoidFn enable = nullptr;

  template <typename Fn>
  Fn Export(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  bool Load(const std::wstring& path) {
    module = LoadLibraryW(path.c_str());
    if (module == nullptr) return false;
    auto init = Export<InitFn>("Init");
    enable = Export<VoidFn>("Enable");
    onGroupMsg = Export<Msg8Fn>("onGroupMsg");
    if (init == nullptr || enable == nullptr || onGroupMsg == nullptr) return false;
    char name[257] = {};
    char description[257] = {};
    const std::string table = ApiTable();
    return init(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name)),
                static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(description)), table.c_str()) == 1;
  }
};

constexpr const char* kCommand =
    "发群聊周末活动::今晚八点开始::欢迎参加::报名,详情\\n客服::https://example.com/join,https://example.com/info,"
    "https://example.com/help::已报名::2::1";

struct Figures {
  double handlerMs = 0;
  double lastSendMs = 0;
  double meanGapMs = 0;
  double maxGapMs = 0;
  int threads = 0;
  double committedMb = 0;
  double addressSpaceMb = 0;
  int sends = 0;
  int reportRows = -1;
  double cpuMs = 0;
};

// CPU time of the process (user and kernel) so far. The host's functions
// answer at once, so during a broadcast it is nearly all the plug-in's.
double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

Figures RunBroadcast(Plugin& plugin, const wchar_t* mode, int n, std::atomic<int>& sends) {
  WriteSettings(mode);
  plugin.enable();
  sends = 0;
  g_sendTimes.assign(static_cast<std::size_t>(n), 0.0);
  Figures f;
  Monitor monitor;
  const double cpuBefore = ProcessCpuMs();
  const double start = NowMs();
  plugin.onGroupMsg("", g_groupId.c_str(), "20001", "m1", kCommand, "", "", "");
  f.handlerMs = NowMs() - start;
  for (int i = 0; i < 20000 && sends < n; ++i) Sleep(1);
  // The workers end 100 ms after their send; wait for them to be gone.
  Sleep(300);
  f.cpuMs = ProcessCpuMs() - cpuBefore;
  monitor.Stop();
  f.sends = sends;
  const std::vector<int> reports = TakeReports();
  if (reports.size() == 1) f.reportRows = reports[0];
  f.lastSendMs = *std::max_element(g_sendTimes.begin(), g_sendTimes.end()) - start;
  std::vector<double> times = g_sendTimes;
  std::sort(times.begin(), times.end());
  double maxGap = 0;
  for (std::size_t i = 1; i < times.size(); ++i) maxGap = std::max(maxGap, times[i] - times[i - 1]);
  f.meanGapMs = times.size() > 1 ? (times.back() - times.front()) / static_cast<double>(times.size() - 1) : 0;
  f.maxGapMs = maxGap;
  f.threads = monitor.PeakExtraThreads();
  f.committedMb = monitor.PeakExtraCommittedMb();
  f.addressSpaceMb = monitor.PeakExtraAddressSpaceMb();
  return f;
}

void Report(const char* mode, int n, const Figures& f, bool worker) {
  const double floor = n * 20.0;
  std::printf("%s mode, %d groups: %d sends\n", mode, n, f.sends);
  std::printf("  handler returned after         %9.1f ms   ratio %.4f   (%.3f ms per target above 20 ms)\n",
              f.handlerMs, f.handlerMs / floor, (f.handlerMs - floor) / n);
  if (worker) {
    std::printf("  last send arrived after        %9.1f ms   ratio %.4f\n", f.lastSendMs, f.lastSendMs / floor);
  }
  std::printf("  sends apart, mean / largest    %9.3f ms / %.3f ms\n", f.meanGapMs, f.maxGapMs);
  std::printf("  peak extra threads             %9d\n", f.threads);
  std::printf("  peak extra committed memory    %9.1f MB\n", f.committedMb);
  std::printf("  peak extra address space       %9.1f MB\n", f.addressSpaceMb);
  std::printf("  delivery report rows           %9d\n", f.reportRows);
  std::printf("  CPU time of the process        %9.0f ms   (%.3f ms per target)\n", f.cpuMs, f.cpuMs / n);
  std::printf("  target: ratio at most 1.03:    %s\n", f.handlerMs / floor <= 1.03 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  int n = 1000;
  if (argc > 1) n = std::max(1, std::atoi(argv[1]));
  g_groupId = "10001";
  g_groups = "[";
  for (int i = 0; i < n; ++i) g_groups += (i > 0 ? ",\"" : "\"") + std::to_string(900000 + i) + "\"";
  g_groups += "]";

  Plugin plugin;
  if (!plugin.Load(DllPath(argc, argv))) {
    std::printf("bench_broadcast: cannot load Tovrel.dll\n");
    return 1;
  }
  const Figures worker = RunBroadcast(plugin, L"Markdown", n, g_markdownSends);
  Report("worker", n, worker, true);
  const Figures plain = RunBroadcast(plugin, L"纯文本", n, g_plainSends);
  Report("plain-text", n, plain, false);
  FreeLibrary(plugin.module);
  RemoveSettings();
  const bool ok = worker.sends == n && plain.sends == n && worker.reportRows == n && plain.reportRows == n;
  if (!ok) std::printf("bench_broadcast: sends or report rows missing\n");
  return ok ? 0 : 1;
}
