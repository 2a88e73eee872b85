// Broadcasts against a platform that limits the bot's rate: the substitute
// host's token-bucket platform (tools/host/platform_limit.h) in front of every
// send, one or more Tovrel.dll builds side by side in one run. A Windows
// console program, run under Wine by bench/run.sh --wine or by hand:
//
//   bench_pace.exe [--groups N] [--rates 10,25,40,100,0] [--modes markdown,plain] [--burst B] [--lift]
//                  [path to Tovrel.dll ...]
//
// Without a path, the Tovrel.dll in ..\bin beside this program. Paths may be
// Unix paths (/work/...), read as Wine's Z: drive. A rate of 0 is a platform
// without a limit. For every mode and rate, each DLL in turn (loaded afresh,
// so that nothing of one run carries over to the next) broadcasts to N groups
// (default 1,000, burst 20), and the table gives:
//   time / floor    from the command to the last delivery, over the platform's
//                   floor max(N x 20 ms, (N - burst) / rate);
//   answers/target  rate-limit answers per target;
//   workers         the plug-in's threads alive at most (Markdown mode);
//   out of order    how far from its place in the list a delivery came, at most;
//   once            every target delivered, and none twice.
// --lift adds, in both modes, a platform that refuses every send for a minute
// and then has no limit: the seconds from the lift until the sends are 20 ms
// apart again (ten gaps in a row of at most 21 ms).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "platform/clock.h"
#include "platform_limit.h"
#include "plugin_session.h"
#include "text.h"

namespace {

namespace abi = tovrel::hostabi;
using bench::ExeDirectory;
using bench::ThreadCount;
using host::HostCall;
using host::HostRecord;

constexpr const char* kGroup = "10001";
constexpr const char* kOwner = "20001";
constexpr const char* kCommand =
    "发群聊周末活动::今晚八点开始::欢迎参加::报名,详情\\n客服::https://example.com/join,https://example.com/info,"
    "https://example.com/help::已报名::2::1";
constexpr std::int64_t kLiftAfterUs = 60 * 1000000LL;

// A Unix path as Wine's Z: drive; Windows paths as they are.
std::wstring WindowsPath(const std::string& given) {
  std::wstring path = host::Utf8ToWide(given);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return !path.empty() && path[0] == L'\\' ? L"Z:" + path : path;
}

void WriteIni(const std::wstring& path, const std::wstring& section, const std::wstring& key,
              const std::wstring& value) {
  WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str());
}

void WriteSettings(bool markdown) {
  const std::wstring folder = host::PluginSession::DataFolder();
  CreateDirectoryW(host::PluginSession::DataRoot().c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  WriteIni(folder + L"主人.ini", L"主人", L"主人", L"20001");
  WriteIni(folder + L"config.ini", L"发送模式", L"发送模式", markdown ? L"Markdown" : L"纯文本");
  WriteIni(folder + L"config.ini", L"模版ID", L"ID", L"102000001_1");
}

void RemoveReports() {
  const std::wstring folder = host::PluginSession::DataFolder() + L"群发记录\\";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*.csv").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool RateLimited(const HostCall& call) {
  return call.reply && call.reply->find("接口调用超过频率限制") != std::string::npos;
}

std::size_t EndLines() {
  std::size_t n = 0;
  for (const HostCall& call : HostRecord::Instance().CallsTo(abi::kLog)) {
    n += call.arguments.at(0).find("结束：已发送") != std::string::npos ? 1 : 0;
  }
  return n;
}

struct Platform {
  double rate = 0;  // 0: no limit
  double burst = 20;
  bool lift = false;  // refuses everything for a minute, then has no limit
};

struct Figures {
  bool ran = false;
  double seconds = 0;  // to the last delivery
  double floor = 0;
  int refusals = 0;
  int workers = 0;
  int outOfOrder = 0;
  bool once = false;
  double backAfterLift = -1;  // seconds from the lift until the pace is 20 ms again
};

// One broadcast of `groups` groups by the DLL at `dll` against `platform`.
Figures Run(const std::wstring& dll, bool markdown, int groups, const Platform& platform) {
  Figures f;
  HostRecord& record = HostRecord::Instance();
  record.Reset();
  std::string list = "[";
  for (int i = 1; i <= groups; ++i) list += (i > 1 ? ",\"" : "\"") + std::to_string(900000 + i) + "\"";
  record.SetCachedGroups(list + "]");
  RemoveReports();
  WriteSettings(markdown);

  host::PluginSession session;
  std::string error;
  if (!session.Load(dll, error) || session.InitWithHostFunctions() != 1) {
    std::printf("cannot load %s: %s\n", host::WideToUtf8(dll).c_str(), error.c_str());
    return f;
  }
  session.Enable();
  Sleep(200);
  const int baseThreads = ThreadCount();
  std::atomic<bool> sampling{true};
  std::atomic<int> mostThreads{baseThreads};
  std::thread sampler([&] {
    while (sampling) {
      mostThreads = std::max(mostThreads.load(), ThreadCount());
      Sleep(5);
    }
  });

  std::shared_ptr<host::PlatformLimit> limit;
  const std::int64_t start = tovrel::MonotonicMicroseconds();
  const std::int64_t liftAt = start + kLiftAfterUs;
  if (platform.lift) {
    for (const char* name : abi::kFunctionNames) {
      if (!host::IsSendFunction(name)) continue;
      record.SetResponder(name, [liftAt](const HostCall& call, std::optional<std::string>& reply) {
        if (call.microseconds >= liftAt || call.arguments.empty() || call.arguments[0] == kGroup) return false;
        reply = host::RateLimitReply();
        return true;
      });
    }
  } else if (platform.rate > 0) {
    limit = std::make_shared<host::PlatformLimit>(platform.rate, platform.burst);
    host::SetPlatformLimit(record, limit);
  }
  const std::size_t ends = EndLines();
  session.GroupMessage(kGroup, kOwner, kCommand, "m1");
  while (EndLines() == ends && tovrel::MonotonicMicroseconds() - start < 900 * 1000000LL) Sleep(20);
  sampling = false;
  sampler.join();
  host::SetPlatformLimit(record, nullptr);
  session.Disable();
  session.Uninit();
  session.Unload();
  // Gone before the next run loads a DLL (its threads keep it a moment).
  for (int i = 0; i < 2000 && GetModuleHandleW(dll.c_str()) != nullptr; ++i) Sleep(5);

  const char* send = markdown ? abi::kSendGroupMarkdown : abi::kSendGroupMessage;
  std::map<std::string, int> deliveries;
  std::vector<std::int64_t> at;  // every target send's arrival
  std::int64_t last = 0;
  int place = 0;
  for (const HostCall& call : record.CallsTo(send)) {
    if (call.arguments.at(0) == kGroup) continue;
    at.push_back(call.microseconds);
    if (RateLimited(call)) {
      ++f.refusals;
      continue;
    }
    ++deliveries[call.arguments[0]];
    last = call.microseconds;
    const int index = std::atoi(call.arguments[0].c_str()) - 900001;
    f.outOfOrder = std::max(f.outOfOrder, std::abs(index - place++));
  }
  f.ran = true;
  f.seconds = static_cast<double>(last - start) / 1e6;
  f.once = static_cast<int>(deliveries.size()) == groups &&
           std::all_of(deliveries.begin(), deliveries.end(), [](const auto& d) { return d.second == 1; });
  f.workers = markdown ? std::max(0, mostThreads - baseThreads - 1) : 0;  // less the sampler
  const double pace = groups * 0.020;
  f.floor = platform.lift ? kLiftAfterUs / 1e6 + pace
                          : std::max(pace, platform.rate > 0 ? (groups - platform.burst) / platform.rate : 0.0);
  if (platform.lift) {
    for (std::size_t i = 0; i + 10 < at.size(); ++i) {
      if (at[i] < liftAt) continue;
      bool paced = true;
      for (std::size_t k = i; k < i + 10 && paced; ++k) paced = at[k + 1] - at[k] <= 21000;
      if (paced) {
        f.backAfterLift = static_cast<double>(at[i] - liftAt) / 1e6;
        break;
      }
    }
  }
  return f;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    if (comma > from) parts.push_back(text.substr(from, comma - from));
    from = comma + 1;
  }
  return parts;
}

std::string PlatformName(const Platform& p) {
  if (p.lift) return "refuses 60 s, then no limit";
  if (p.rate <= 0) return "no limit";
  char text[64];
  std::snprintf(text, sizeof text, "%g/s, burst %g", p.rate, p.burst);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int groups = 1000;
  double burst = 20;
  bool lift = false;
  std::vector<double> rates = {10, 25, 40, 100, 0};
  std::vector<bool> modes = {true, false};
  std::vector<std::string> dlls;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--groups" && hasValue) {
      groups = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--burst" && hasValue) {
      burst = std::max(1.0, std::atof(argv[++i]));
    } else if (arg == "--rates" && hasValue) {
      rates.clear();
      for (const std::string& r : Split(argv[++i])) rates.push_back(std::atof(r.c_str()));
    } else if (arg == "--modes" && hasValue) {
      modes.clear();
      for (const std::string& m : Split(argv[++i])) modes.push_back(m != "plain");
    } else if (arg == "--lift") {
      lift = true;
    } else if (!arg.empty() && arg[0] != '-') {
      dlls.push_back(arg);
    } else {
      std::printf(
          "usage: bench_pace [--groups N] [--rates 10,25,40,100,0] [--modes markdown,plain] [--burst B] "
          "[--lift] [Tovrel.dll ...]\n");
      return 2;
    }
  }
  std::vector<std::wstring> paths;
  for (const std::string& dll : dlls) paths.push_back(WindowsPath(dll));
  if (paths.empty()) {
    paths.push_back(ExeDirectory() + L"\\..\\bin\\Tovrel.dll");
    dlls.push_back("..\\bin\\Tovrel.dll");
  }
  std::vector<Platform> platforms;
  for (double rate : rates) platforms.push_back({rate, burst, false});
  if (lift) platforms.push_back({0, burst, true});

  for (std::size_t d = 0; d < dlls.size(); ++d)
    std::printf("DLL %c: %s\n", static_cast<char>('A' + d), dlls[d].c_str());
  std::printf("%d groups\n\n", groups);
  std::printf(
      "| mode | platform | DLL | time / floor | rate-limit answers per target | workers at peak | out of order "
      "| every target once | back to 20 ms after the lift |\n|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (bool markdown : modes) {
    for (const Platform& platform : platforms) {
      for (std::size_t d = 0; d < paths.size(); ++d) {
        const Figures f = Run(paths[d], markdown, groups, platform);
        ok = ok && f.ran && f.once;
        char back[32] = "-";
        if (platform.lift) std::snprintf(back, sizeof back, f.backAfterLift < 0 ? "never" : "%.2f s", f.backAfterLift);
        std::printf("| %s | %s | %c | %.3f | %.2f | %s | %d | %s | %s |\n", markdown ? "Markdown" : "plain text",
                    PlatformName(platform).c_str(), static_cast<char>('A' + d), f.seconds / f.floor,
                    static_cast<double>(f.refusals) / groups, markdown ? std::to_string(f.workers).c_str() : "-",
                    f.outOfOrder, f.once ? "yes" : "NO", back);
        std::fflush(stdout);
      }
    }
  }
  return ok ? 0 : 1;
}
