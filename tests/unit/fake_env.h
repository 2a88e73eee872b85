// The system's services for the native tests of the commands, on a clock of
// their own.
//
// Every thread keeps its own time on that clock, which its pauses and waits
// advance at once instead of sleeping: a broadcast of minutes runs in
// milliseconds, and each sender's schedule (the 20 ms between targets, a
// target's retry waits, its retry limit) comes out exact, whatever the other
// threads do meanwhile. A thread started through it begins at the time of
// the thread that started it; any other thread begins at the latest time any
// thread has reached (the clock's start at first).
// Local time is 2027-01-02 20:05:00.000 at the clock's start.
//
// So that a test can act while a sender waits, waits of BlockWaitsFrom() or
// longer block for real until their interrupt is set (at most 30 s), and
// BlockedWaiters() counts the threads blocked so. Thread starts go to the
// system's unless RefuseThreadStarts says no, the random source is the
// system's unless randomFails; files are the system's (the tests keep theirs
// under /tmp); a module pin holds nothing.
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/locks.h"

namespace fakehost {

class FakeEnv final : public tovrel::Env {
 public:
  FakeEnv();

  static constexpr std::int64_t kStartMicroseconds = 1000000000000;  // an arbitrary, far from zero

  std::int64_t NowMicroseconds() override;
  tovrel::LocalDateTime LocalNow() override;
  void PauseUntil(std::int64_t deadline) override;
  bool Wait(std::uint32_t milliseconds, const tovrel::Event& interrupt, bool dispatchMessages) override;
  bool StartThread(tovrel::ThreadRoutine routine, void* argument, tovrel::ThreadHandle* handle) override;
  tovrel::ModulePin PinModule() override { return {}; }
  bool FillRandom(void* buffer, std::size_t size) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& folder) override;
  void MakeDirectory(const std::string& path) override;
  tovrel::AppendFile::Created CreateNewFile(const std::string& path, tovrel::AppendFile& file) override;
  bool WriteFileAtomically(const std::string& path, std::string_view bytes) override;
  bool SetHiddenAttributeOnly(const std::string& path) override;

  // Waits of at least this many milliseconds block for real (0: none do).
  void BlockWaitsFrom(std::uint32_t milliseconds) { blockFrom_ = milliseconds; }
  // True once `count` threads are blocked in such waits, waiting at most
  // `milliseconds` of real time for it.
  bool WaitForBlockedWaiters(int count, std::uint32_t milliseconds);
  int BlockedWaiters() const { return blocked_.load(); }

  // The random source fails while this is set.
  std::atomic<bool> randomFails{false};

  // Asked before every thread start; true refuses it. Null: none is refused.
  void RefuseThreadStarts(std::function<bool()> refuse);
  std::atomic<int> threadStarts{0};

  // Moves what LocalNow answers (the wall clock set forward or back), not
  // the monotonic clock.
  void ShiftLocalTime(std::int64_t microseconds) { localShift_ += microseconds; }
  // Asked before every new file is made; true makes it fail. Null: none does.
  void RefuseCreates(std::function<bool(const std::string& path)> refuse);
  // Called before every file is read (on the reading thread).
  void BeforeReads(std::function<void(const std::string& path)> hook);

 private:
  std::int64_t& ThreadTime();
  void Advance(std::int64_t& now, std::int64_t to);

  const std::uint64_t generation_;  // tells this clock from an earlier one at the same address
  std::atomic<std::int64_t> latest_{kStartMicroseconds};

  std::atomic<std::uint32_t> blockFrom_{0};
  std::atomic<int> blocked_{0};
  tovrel::Mutex mutex_;
  tovrel::ConditionVariable blockedChanged_;
  std::function<bool()> refuse_;
  std::function<bool(const std::string&)> refuseCreate_;
  std::function<void(const std::string&)> beforeRead_;
  std::atomic<std::int64_t> localShift_{0};
};

}  // namespace fakehost
