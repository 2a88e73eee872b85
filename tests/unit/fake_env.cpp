#include "fake_env.h"

#include <time.h>

#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/event.h"

namespace fakehost {
namespace {

// The local time at the clock's start, as seconds since 1970 read as UTC.
constexpr std::int64_t kStartLocalSeconds = 1798920300;  // 2027-01-02 20:05:00
constexpr std::uint32_t kLongestBlockMs = 30000;

std::atomic<std::uint64_t> g_generations{0};

struct ThreadClock {
  std::uint64_t generation = 0;
  std::int64_t now = 0;
};
thread_local ThreadClock t_clock;

struct Started {
  tovrel::ThreadRoutine routine;
  void* argument;
  ThreadClock clock;
};

void StartedEntry(void* argument) {
  const std::unique_ptr<Started> started(static_cast<Started*>(argument));
  t_clock = started->clock;
  started->routine(started->argument);
}

}  // namespace

FakeEnv::FakeEnv() : generation_(++g_generations) {}

std::int64_t& FakeEnv::ThreadTime() {
  if (t_clock.generation != generation_) t_clock = {generation_, latest_.load()};
  return t_clock.now;
}

void FakeEnv::Advance(std::int64_t& now, std::int64_t to) {
  if (to <= now) return;
  now = to;
  std::int64_t latest = latest_.load();
  while (to > latest && !latest_.compare_exchange_weak(latest, to)) {
  }
}

std::int64_t FakeEnv::NowMicroseconds() { return ThreadTime(); }

tovrel::LocalDateTime FakeEnv::LocalNow() {
  // Microseconds since 1970 read as UTC: positive, whatever the shift.
  const std::int64_t local = kStartLocalSeconds * 1000000 + ThreadTime() - kStartMicroseconds + localShift_.load();
  const time_t seconds = static_cast<time_t>(local / 1000000);
  tm at{};
  gmtime_r(&seconds, &at);
  return {at.tm_year + 1900,
          at.tm_mon + 1,
          at.tm_mday,
          at.tm_hour,
          at.tm_min,
          at.tm_sec,
          static_cast<int>(local % 1000000 / 1000)};
}

void FakeEnv::PauseUntil(std::int64_t deadline) { Advance(ThreadTime(), deadline); }

bool FakeEnv::Wait(std::uint32_t milliseconds, const tovrel::Event& interrupt, bool) {
  if (interrupt.IsSet()) return true;
  const std::uint32_t blockFrom = blockFrom_.load();
  if (blockFrom > 0 && milliseconds >= blockFrom) {
    {
      std::lock_guard<tovrel::Mutex> lock(mutex_);
      ++blocked_;
      blockedChanged_.NotifyAll();
    }
    const bool interrupted = interrupt.WaitFor(kLongestBlockMs);
    {
      std::lock_guard<tovrel::Mutex> lock(mutex_);
      --blocked_;
      blockedChanged_.NotifyAll();
    }
    if (interrupted) return true;
  }
  std::int64_t& now = ThreadTime();
  Advance(now, now + std::int64_t{milliseconds} * 1000);
  return false;
}

bool FakeEnv::WaitForBlockedWaiters(int count, std::uint32_t milliseconds) {
  const std::int64_t deadline = tovrel::MonotonicMicroseconds() + std::int64_t{milliseconds} * 1000;
  std::unique_lock<tovrel::Mutex> lock(mutex_);
  while (blocked_.load() < count) {
    if (tovrel::MonotonicMicroseconds() >= deadline) return false;
    blockedChanged_.WaitFor(lock, 10);
  }
  return true;
}

void FakeEnv::RefuseThreadStarts(std::function<bool()> refuse) {
  std::lock_guard<tovrel::Mutex> lock(mutex_);
  refuse_ = std::move(refuse);
}

bool FakeEnv::StartThread(tovrel::ThreadRoutine routine, void* argument, tovrel::ThreadHandle* handle) {
  std::function<bool()> refuse;
  {
    std::lock_guard<tovrel::Mutex> lock(mutex_);
    refuse = refuse_;
  }
  if (refuse && refuse()) return false;
  auto started = std::make_unique<Started>(Started{routine, argument, {generation_, ThreadTime()}});
  if (!tovrel::SystemEnv().StartThread(&StartedEntry, started.get(), handle)) return false;
  started.release();
  ++threadStarts;
  return true;
}

bool FakeEnv::FillRandom(void* buffer, std::size_t size) {
  return !randomFails && tovrel::SystemEnv().FillRandom(buffer, size);
}

void FakeEnv::RefuseCreates(std::function<bool(const std::string& path)> refuse) {
  std::lock_guard<tovrel::Mutex> lock(mutex_);
  refuseCreate_ = std::move(refuse);
}

void FakeEnv::BeforeReads(std::function<void(const std::string& path)> hook) {
  std::lock_guard<tovrel::Mutex> lock(mutex_);
  beforeRead_ = std::move(hook);
}

std::optional<std::string> FakeEnv::ReadFile(const std::string& path) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<tovrel::Mutex> lock(mutex_);
    hook = beforeRead_;
  }
  if (hook) hook(path);
  return tovrel::SystemEnv().ReadFile(path);
}

std::vector<std::string> FakeEnv::ListFiles(const std::string& folder) { return tovrel::SystemEnv().ListFiles(folder); }

void FakeEnv::MakeDirectory(const std::string& path) { tovrel::SystemEnv().MakeDirectory(path); }

tovrel::AppendFile::Created FakeEnv::CreateNewFile(const std::string& path, tovrel::AppendFile& file) {
  std::function<bool(const std::string&)> refuse;
  {
    std::lock_guard<tovrel::Mutex> lock(mutex_);
    refuse = refuseCreate_;
  }
  if (refuse && refuse(path)) return tovrel::AppendFile::Created::kFailed;
  return tovrel::SystemEnv().CreateNewFile(path, file);
}

bool FakeEnv::WriteFileAtomically(const std::string& path, std::string_view bytes) {
  return tovrel::SystemEnv().WriteFileAtomically(path, bytes);
}

bool FakeEnv::SetHiddenAttributeOnly(const std::string& path) {
  return tovrel::SystemEnv().SetHiddenAttributeOnly(path);
}

}  // namespace fakehost
