// A broadcast to many simulated groups, in worker mode and in plain-text mode:
// the real Tovrel.dll loaded into this program, which plays a host whose
// functions answer at once. A Windows console program, run under Wine by
// bench/run.sh --wine; it times itself and prints one block per run and a
// table of every DLL against the targets.
//
//   bench_broadcast.exe [--groups N] [path to Tovrel.dll ...]
//
// Without a path, the Tovrel.dll in ..\bin beside this program; paths may be
// Unix paths (/work/...), read as Wine's Z: drive. Given several DLLs, each
// mode runs them in turn (each loaded afresh), so builds compare in one run.
//
// The pacing of a broadcast is one target per 20 ms, so N targets take at
// least N x 20 ms (the floor). Figures of each run:
//   time / floor     until the handler returned (plain text: every send
//                    done) and until the last send arrived (worker mode);
//   sends apart      mean and largest interval between arrivals;
//   the plug-in's CPU  the process's CPU time from the command until the run
//                    ended, less the monitor thread's own CPU time; beside
//                    it, less what the monitor costs alone: before each
//                    mode's runs it samples an idle process for the floor's
//                    length (it costs more among more threads: the first is
//                    the figure of the targets);
//   objects/target   kernel objects the DLL created through its imports
//                    (events, timers, threads, files, mappings), of which
//                    threads, file views mapped and INI calls, per target;
//   handles          the process's handle count, at most and at the end,
//                    above what it was before the command (Wine counts no
//                    handles: 0 there);
//   report rows      the delivery report's rows, counted once the plug-in's
//                    end line has named it (read with the writer's sharing).
// The monitor samples threads, handles and memory every kSampleMs. The CPU
// time of the host thread that ran the command (the dispatcher) is given
// apart (a thread's time is counted in 10 ms steps under Wine, too coarse
// for a worker's).
#include <windows.h>
// windows.h first: these need its types.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "import_counter.h"

namespace {

using bench::ExeDirectory;
using bench::ThreadCount;

using Text = const char*;

constexpr DWORD kSampleMs = 250;
constexpr double kPaceMs = 20.0;

// --- Clock --------------------------------------------------------------------

double NowMs() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double FiletimeMs(const FILETIME& t) {
  return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
}

// CPU time of the process (user and kernel) so far.
double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return FiletimeMs(kernel) + FiletimeMs(user);
}

// CPU time of the calling thread so far.
double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  return FiletimeMs(kernel) + FiletimeMs(user);
}

int HandleCount() {
  DWORD n = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &n) ? static_cast<int>(n) : -1;
}

// --- The host: instant answers, counted -----------------------------------------

const char* const kSent = "{\"code\":0,\"message\":\"ok\"}";
const char* const kEndWords = "结束：已发送";
const char* const kReportWord = "记录：";
std::string g_groups = "[]";
std::atomic<int> g_markdownSends{0};
std::atomic<int> g_plainSends{0};
std::vector<double> g_sendTimes;  // arrival of each target send, by send index
std::string g_groupId;            // the group the command comes from: its replies are not target sends
std::mutex g_endMutex;
std::string g_endLine;  // the broadcast's end line, once logged

void NoteSend(std::atomic<int>& counter) {
  const int index = counter++;
  if (index >= 0 && static_cast<std::size_t>(index) < g_sendTimes.size()) g_sendTimes[index] = NowMs();
}

Text __stdcall Log(Text line) {
  if (line != nullptr && std::strstr(line, kEndWords) != nullptr) {
    std::lock_guard<std::mutex> lock(g_endMutex);
    g_endLine = line;
  }
  return "";
}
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

// --- The process: threads, handles and memory ----------------------------------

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

// Samples the process every kSampleMs while it lives.
class Monitor {
 public:
  Monitor()
      : baseThreads_(ThreadCount()),
        baseHandles_(HandleCount()),
        baseCommitted_(CommittedBytes()),
        baseAddressSpace_(AddressSpaceBytes()) {
    sampler_ = std::thread([this] {
      while (!stop_) {
        peakThreads_ = std::max(peakThreads_.load(), ThreadCount());
        peakHandles_ = std::max(peakHandles_.load(), HandleCount());
        peakCommitted_ = std::max(peakCommitted_.load(), CommittedBytes());
        peakAddressSpace_ = std::max(peakAddressSpace_.load(), AddressSpaceBytes());
        Sleep(kSampleMs);
      }
      ownCpuMs_ = ThreadCpuMs();
    });
  }
  ~Monitor() { Stop(); }
  void Stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
  }
  // The sampler thread's own CPU time; known once stopped.
  double OwnCpuMs() const { return ownCpuMs_; }
  // Less the sampler's own thread and handle.
  int PeakExtraThreads() const { return peakThreads_ - baseThreads_ - 1; }
  int PeakExtraHandles() const { return std::max(0, peakHandles_ - baseHandles_ - 1); }
  int ExtraHandlesNow() const { return HandleCount() - baseHandles_; }
  double PeakExtraCommittedMb() const { return Megabytes(peakCommitted_, baseCommitted_); }
  double PeakExtraAddressSpaceMb() const { return Megabytes(peakAddressSpace_, baseAddressSpace_); }

 private:
  const int baseThreads_;
  const int baseHandles_;
  const std::size_t baseCommitted_;
  const std::size_t baseAddressSpace_;
  std::atomic<int> peakThreads_{0};
  std::atomic<int> peakHandles_{0};
  std::atomic<std::size_t> peakCommitted_{0};
  std::atomic<std::size_t> peakAddressSpace_{0};
  std::atomic<bool> stop_{false};
  std::atomic<double> ownCpuMs_{0};
  std::thread sampler_;
};

// CPU milliseconds per second that the monitor costs in an idle process,
// measured for `ms`.
double MonitorCpuMsPerSecond(double ms) {
  const double cpuBefore = ProcessCpuMs();
  const double start = NowMs();
  {
    Monitor monitor;
    Sleep(static_cast<DWORD>(ms));
  }
  return (ProcessCpuMs() - cpuBefore) * 1000.0 / (NowMs() - start);
}

// --- The plug-in --------------------------------------------------------------

using InitFn = std::int32_t(__stdcall*)(std::int32_t, std::int32_t, const char*);
using VoidFn = void(__stdcall*)();
using Msg8Fn = std::int32_t(__stdcall*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                        const char*, const char*);

// A Unix path as Wine's Z: drive; Windows paths as they are.
std::wstring WindowsPath(const char* given) {
  wchar_t wide[MAX_PATH * 4];
  MultiByteToWideChar(CP_ACP, 0, given, -1, wide, MAX_PATH * 4);
  std::wstring path = wide;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return !path.empty() && path[0] == L'\\' ? L"Z:" + path : path;
}

std::wstring DataFolder() { return ExeDirectory() + L"\\插件数据\\Tovrel\\"; }

void WriteSettings(const wchar_t* mode) {
  const std::wstring root = ExeDirectory() + L"\\插件数据";
  const std::wstring folder = DataFolder();
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  WritePrivateProfileStringW(L"主人", L"主人", L"20001", (folder + L"主人.ini").c_str());
  WritePrivateProfileStringW(L"发送模式", L"发送模式", mode, (folder + L"config.ini").c_str());
  WritePrivateProfileStringW(L"模版ID", L"ID", L"102000001_1", (folder + L"config.ini").c_str());
}

// The lines of a file (less its header) read while a writer may still hold
// it open; -1 when it cannot be opened.
int ReportRowsOf(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  int lines = 0;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    lines += static_cast<int>(std::count(chunk, chunk + got, '\n'));
  }
  CloseHandle(file);
  return lines - 1;
}

// The report the end line names: the path after kReportWord, in the ANSI code page.
std::wstring ReportPathOf(const std::string& endLine) {
  const std::size_t at = endLine.find(kReportWord);
  if (at == std::string::npos) return {};
  const std::string path = endLine.substr(at + std::strlen(kReportWord));
  wchar_t wide[MAX_PATH * 4];
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 4) == 0) return {};
  return wide;
}

// Removes the files of the reports folder (reports and jobs) and the folder.
void RemoveReports() {
  const std::wstring folder = DataFolder() + L"群发记录\\";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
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
  VoidFn disable = nullptr;
  VoidFn uninit = nullptr;

  template <typename Fn>
  Fn Export(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  bool Load(const std::wstring& path) {
    module = LoadLibraryW(path.c_str());
    if (module == nullptr) return false;
    bench::CountImportsOf(module);
    auto init = Export<InitFn>("Init");
    enable = Export<VoidFn>("Enable");
    disable = Export<VoidFn>("Disable");
    uninit = Export<VoidFn>("Uninit");
    onGroupMsg = Export<Msg8Fn>("onGroupMsg");
    if (init == nullptr || enable == nullptr || onGroupMsg == nullptr) return false;
    char name[257] = {};
    char description[257] = {};
    const std::string table = ApiTable();
    return init(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name)),
                static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(description)), table.c_str()) == 1;
  }
  void Unload() {
    if (module == nullptr) return;
    if (disable != nullptr) disable();
    if (uninit != nullptr) uninit();
    FreeLibrary(module);
    module = nullptr;
  }
};

constexpr const char* kCommand =
    "发群聊周末活动::今晚八点开始::欢迎参加::报名,详情\\n客服::https://example.com/join,https://example.com/info,"
    "https://example.com/help::已报名::2::1";

struct Figures {
  bool loaded = false;
  double handlerMs = 0;
  double lastSendMs = 0;
  double meanGapMs = 0;
  double maxGapMs = 0;
  int threads = 0;
  int peakHandles = 0;
  int handlesAfter = 0;
  double committedMb = 0;
  double addressSpaceMb = 0;
  int sends = 0;
  int reportRows = -1;
  double cpuMs = 0;           // the process's
  double monitorAloneMs = 0;  // what the monitor costs alone for as long
  double monitorOwnMs = 0;    // the monitor thread's own CPU time meanwhile
  double hostThreadMs = 0;    // of the host thread that ran the command (the dispatcher)
  bench::ImportCounts counted;
  double pluginCpuMs() const { return cpuMs - monitorOwnMs; }
  double endMs() const { return std::max(handlerMs, lastSendMs); }
};

Figures RunBroadcast(const std::wstring& dll, const wchar_t* mode, int n, std::atomic<int>& sends,
                     double monitorPerSecond) {
  Figures f;
  WriteSettings(mode);
  Plugin plugin;
  if (!plugin.Load(dll)) {
    plugin.Unload();
    return f;
  }
  f.loaded = true;
  plugin.enable();
  sends = 0;
  g_sendTimes.assign(static_cast<std::size_t>(n), 0.0);
  {
    std::lock_guard<std::mutex> lock(g_endMutex);
    g_endLine.clear();
  }
  const auto ended = [] {
    std::lock_guard<std::mutex> lock(g_endMutex);
    return !g_endLine.empty();
  };
  Monitor monitor;
  const bench::ImportCounts countedBefore = bench::CountedImports();
  const double hostThreadBefore = ThreadCpuMs();
  const double cpuBefore = ProcessCpuMs();
  const double start = NowMs();
  plugin.onGroupMsg("", g_groupId.c_str(), "20001", "m1", kCommand, "", "", "");
  f.handlerMs = NowMs() - start;
  f.hostThreadMs = ThreadCpuMs() - hostThreadBefore;
  const double patience = n * kPaceMs * 2 + 10000;
  while (NowMs() - start < patience && (sends < n || !ended())) Sleep(1);
  // The workers end 100 ms after their send; wait for them to be gone.
  Sleep(300);
  const double cpuEnd = ProcessCpuMs();
  const double elapsed = NowMs() - start;
  const bench::ImportCounts countedAfter = bench::CountedImports();
  f.cpuMs = cpuEnd - cpuBefore;
  f.monitorAloneMs = monitorPerSecond * elapsed / 1000.0;
  f.counted.objects = countedAfter.objects - countedBefore.objects;
  f.counted.threads = countedAfter.threads - countedBefore.threads;
  f.counted.views = countedAfter.views - countedBefore.views;
  f.counted.ini = countedAfter.ini - countedBefore.ini;
  f.handlesAfter = monitor.ExtraHandlesNow();
  monitor.Stop();
  f.monitorOwnMs = monitor.OwnCpuMs();
  f.sends = sends;
  {
    std::lock_guard<std::mutex> lock(g_endMutex);
    const std::wstring report = ReportPathOf(g_endLine);
    if (!report.empty()) f.reportRows = ReportRowsOf(report);
  }
  plugin.Unload();
  RemoveReports();
  f.lastSendMs = *std::max_element(g_sendTimes.begin(), g_sendTimes.end()) - start;
  std::vector<double> times = g_sendTimes;
  std::sort(times.begin(), times.end());
  double maxGap = 0;
  for (std::size_t i = 1; i < times.size(); ++i) maxGap = std::max(maxGap, times[i] - times[i - 1]);
  f.meanGapMs = times.size() > 1 ? (times.back() - times.front()) / static_cast<double>(times.size() - 1) : 0;
  f.maxGapMs = maxGap;
  f.threads = monitor.PeakExtraThreads();
  f.peakHandles = monitor.PeakExtraHandles();
  f.committedMb = monitor.PeakExtraCommittedMb();
  f.addressSpaceMb = monitor.PeakExtraAddressSpaceMb();
  return f;
}

double PerTarget(double value, int n) { return value / n; }

void Report(const char* mode, const std::wstring& dll, int n, const Figures& f, bool worker) {
  const double floor = n * kPaceMs;
  std::printf("%s mode, %d groups, %ls: %d sends\n", mode, n, dll.c_str(), f.sends);
  if (!f.loaded) {
    std::printf("  cannot load the DLL\n");
    return;
  }
  std::printf("  handler returned after         %9.1f ms   ratio %.4f   (%.3f ms per target above 20 ms)\n",
              f.handlerMs, f.handlerMs / floor, (f.handlerMs - floor) / n);
  if (worker) {
    std::printf("  last send arrived after        %9.1f ms   ratio %.4f\n", f.lastSendMs, f.lastSendMs / floor);
  }
  std::printf("  sends apart, mean / largest    %9.3f ms / %.3f ms\n", f.meanGapMs, f.maxGapMs);
  std::printf("  peak extra threads             %9d\n", f.threads);
  std::printf("  extra handles, peak / after    %9d / %d\n", f.peakHandles, f.handlesAfter);
  std::printf("  peak extra committed memory    %9.1f MB\n", f.committedMb);
  std::printf("  peak extra address space       %9.1f MB\n", f.addressSpaceMb);
  std::printf("  delivery report rows           %9d\n", f.reportRows);
  std::printf("  CPU time of the process        %9.0f ms   (the monitor's thread %.0f ms; alone %.0f ms)\n", f.cpuMs,
              f.monitorOwnMs, f.monitorAloneMs);
  std::printf("  the plug-in's CPU time         %9.0f ms   (%.3f ms per target; %.3f less the monitor alone)\n",
              f.pluginCpuMs(), PerTarget(f.pluginCpuMs(), n), PerTarget(f.cpuMs - f.monitorAloneMs, n));
  std::printf("  the host thread's CPU time     %9.0f ms   (%.3f ms per target)\n", f.hostThreadMs,
              PerTarget(f.hostThreadMs, n));
  std::printf("  per target: objects %.3f (threads %.3f), views %.3f, INI calls %.3f\n",
              PerTarget(f.counted.objects, n), PerTarget(f.counted.threads, n), PerTarget(f.counted.views, n),
              PerTarget(f.counted.ini, n));
}

const char* Met(bool met) { return met ? "met" : "NOT met"; }

// The targets, one line per figure: each DLL's value and whether it meets it.
void TargetTable(const char* mode, int n, const std::vector<std::wstring>& dlls, const std::vector<Figures>& runs,
                 bool worker) {
  std::printf("\n%s mode, %d groups: targets\n", mode, n);
  for (std::size_t i = 0; i < dlls.size(); ++i) std::printf("  [%zu] %ls\n", i + 1, dlls[i].c_str());
  const auto row = [&](const char* figure, auto value, auto meets, const char* format) {
    std::printf("  %-36s", figure);
    for (const Figures& f : runs) {
      char cell[64];
      std::snprintf(cell, sizeof cell, format, value(f));
      std::printf("  %10s %-7s", cell, f.loaded ? Met(meets(f)) : "-");
    }
    std::printf("\n");
  };
  const double floor = n * kPaceMs;
  row(
      "CPU per target, at most 1.0 ms", [&](const Figures& f) { return PerTarget(f.pluginCpuMs(), n); },
      [&](const Figures& f) { return PerTarget(f.pluginCpuMs(), n) <= 1.0; }, "%.3f");
  row(
      "ratio to the floor, at most 1.01", [&](const Figures& f) { return f.endMs() / floor; },
      [&](const Figures& f) { return f.endMs() / floor <= 1.01; }, "%.4f");
  row(
      "mean interval, 20.0-20.3 ms", [](const Figures& f) { return f.meanGapMs; },
      [](const Figures& f) { return f.meanGapMs >= 20.0 && f.meanGapMs <= 20.3; }, "%.3f");
  row(
      "largest interval, at most 25 ms", [](const Figures& f) { return f.maxGapMs; },
      [](const Figures& f) { return f.maxGapMs <= 25.0; }, "%.3f");
  if (worker) {
    row(
        "objects per target, the thread only", [&](const Figures& f) { return PerTarget(f.counted.objects, n); },
        [&](const Figures& f) {
          return f.counted.threads <= n + n / 100 + 1 && f.counted.objects - f.counted.threads <= n / 100 + 1;
        },
        "%.3f");
  } else {
    row(
        "objects per target, 0", [&](const Figures& f) { return PerTarget(f.counted.objects, n); },
        [&](const Figures& f) { return f.counted.objects < n / 100 + 2; }, "%.3f");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int n = 1000;
  std::vector<std::wstring> dlls;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--groups") == 0 && i + 1 < argc) {
      n = std::max(1, std::atoi(argv[++i]));
    } else {
      dlls.push_back(WindowsPath(argv[i]));
    }
  }
  if (dlls.empty()) dlls.push_back(ExeDirectory() + L"\\..\\bin\\Tovrel.dll");
  g_groupId = "10001";
  g_groups = "[";
  for (int i = 0; i < n; ++i) g_groups += (i > 0 ? ",\"" : "\"") + std::to_string(900000 + i) + "\"";
  g_groups += "]";

  struct Mode {
    const char* name;
    const wchar_t* setting;
    std::atomic<int>* sends;
    bool worker;
  };
  const Mode modes[] = {{"worker", L"Markdown", &g_markdownSends, true},
                        {"plain-text", L"纯文本", &g_plainSends, false}};
  bool ok = true;
  std::vector<std::vector<Figures>> all;
  for (const Mode& mode : modes) {
    const double monitorPerSecond = MonitorCpuMsPerSecond(n * kPaceMs);
    std::printf("monitor alone: %.2f ms of CPU per second\n", monitorPerSecond);
    std::vector<Figures> runs;
    for (const std::wstring& dll : dlls) {
      const Figures f = RunBroadcast(dll, mode.setting, n, *mode.sends, monitorPerSecond);
      Report(mode.name, dll, n, f, mode.worker);
      std::fflush(stdout);
      ok = ok && f.loaded && f.sends == n && f.reportRows == n;
      runs.push_back(f);
    }
    all.push_back(runs);
  }
  for (std::size_t m = 0; m < all.size(); ++m) TargetTable(modes[m].name, n, dlls, all[m], modes[m].worker);
  RemoveSettings();
  if (!ok) std::printf("bench_broadcast: a DLL did not load, or sends or report rows missing\n");
  return ok ? 0 : 1;
}
