#include "platform/clock.h"

#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

#include <vector>

#include "platform/event.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tovrel {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
// Where only the ordinary timer exists, it wakes up to a millisecond late: it
// is aimed that much early, and that last stretch is given to other threads
// in turns.
constexpr std::int64_t kLastStretchMicroseconds = 1000;
// The system's short sleep is tried once per process, at the first pause:
// of kProbeSleeps sleeps of kProbeMicroseconds in a row, the first aligns
// with a tick where sleeps follow one; the shortest of the others must end
// within kProbeLateMicroseconds of its length for the sleep to count as
// precise (a sleep that follows a tick lasts a whole one, half a millisecond
// at least; past kProbeGiveUpMicroseconds the probe ends at once, so that on
// such a system it costs the first pause two ticks at most).
constexpr std::int64_t kProbeMicroseconds = 100;
constexpr std::int64_t kProbeLateMicroseconds = 300;
constexpr std::int64_t kProbeGiveUpMicroseconds = 2000;
constexpr int kProbeSleeps = 9;
// A precise sleep still ends some tens of microseconds late (the system's
// wake-up): it is aimed early by an estimate of that lateness, at most
// kMostLeadMicroseconds, and the rest is given to other threads in turns.
// The estimate follows each sleep's lateness, by 1/kLeadWeight of the
// difference.
constexpr std::int64_t kMostLeadMicroseconds = 300;
constexpr LONG kLeadWeight = 8;
// A precise sleep that ends this late kStrikesThatDemote times in a row has
// the sleep probed again (a busy machine wakes threads late whatever they
// wait on; a system whose sleep follows a tick after all gives it up).
constexpr std::int64_t kLateMicroseconds = 1000;
constexpr int kStrikesThatDemote = 3;

// Whole milliseconds, rounded up, for the APIs that take them.
DWORD CeilMilliseconds(std::int64_t microseconds) { return static_cast<DWORD>((microseconds + 999) / 1000); }

// The timers of the pauses, kept for the process: a pause takes one and gives
// it back, so that no pause creates a kernel object once as many timers exist
// as threads have paused at once. High resolution where the system has it
// (Windows 10 1803 and later, and Wine); otherwise ordinary ones, waited on
// with the system timer at 1 ms resolution (Coarse()). Closed when the module
// goes.
class TimerPool {
 public:
  TimerPool() = default;
  TimerPool(const TimerPool&) = delete;
  TimerPool& operator=(const TimerPool&) = delete;
  ~TimerPool() {
    for (HANDLE timer : free_) CloseHandle(timer);
  }

  // A timer, or null when none can be made.
  HANDLE Take() {
    AcquireSRWLockExclusive(&lock_);
    HANDLE timer = nullptr;
    if (!free_.empty()) {
      timer = free_.back();
      free_.pop_back();
    }
    ReleaseSRWLockExclusive(&lock_);
    if (timer != nullptr) return timer;
    if (coarse_ == 0) {
      timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
      if (timer != nullptr) return timer;
      InterlockedExchange(&coarse_, 1);
    }
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  // Keeps `timer` for the next pause; closes it when it cannot be kept.
  void Give(HANDLE timer) {
    if (timer == nullptr) return;
    AcquireSRWLockExclusive(&lock_);
    bool kept = true;
    try {
      free_.push_back(timer);
    } catch (...) {
      kept = false;
    }
    ReleaseSRWLockExclusive(&lock_);
    if (!kept) CloseHandle(timer);
  }
  // True when the system has no high-resolution timer.
  bool Coarse() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&coarse_), 0, 0) != 0; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::vector<HANDLE> free_;
  LONG coarse_ = 0;
};

TimerPool& Timers() {
  static TimerPool pool;
  return pool;
}

// One pause's hold on a kept timer, with the system timer at 1 ms resolution
// while it waits on an ordinary one.
class PauseTimer {
 public:
  PauseTimer() : handle_(Timers().Take()) {
    if (handle_ != nullptr && Timers().Coarse()) coarse_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  ~PauseTimer() {
    Timers().Give(handle_);
    if (coarse_) timeEndPeriod(1);
  }
  PauseTimer(const PauseTimer&) = delete;
  PauseTimer& operator=(const PauseTimer&) = delete;

  // Makes the timer fire `microseconds` from now. False without a timer.
  bool Arm(std::int64_t microseconds) {
    if (handle_ == nullptr) return false;
    LARGE_INTEGER due;
    due.QuadPart = -microseconds * 10;  // relative, in 100 ns units
    return SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) != FALSE;
  }
  HANDLE handle() const { return handle_; }
  // True when the timer has high resolution.
  bool precise() const { return handle_ != nullptr && !Timers().Coarse(); }

 private:
  HANDLE handle_ = nullptr;
  bool coarse_ = false;
};

// The system's sleep for a relative length in 100 ns units (the native
// delay behind Sleep, which takes whole milliseconds only). Where its
// sleeps end within microseconds of their length (Wine: a sleep of the
// process's own, no call to the server), a pause is one such sleep: no
// timer, no turns. On Windows it follows the system tick and stays unused.
class ShortSleep {
 public:
  using Delay = LONG(WINAPI*)(BOOLEAN alertable, const LARGE_INTEGER* interval);

  ShortSleep() {
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      delay_ = reinterpret_cast<Delay>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
    }
    if (delay_ == nullptr) state_ = kCoarse;
  }

  // True when pauses are to be such sleeps. The first caller probes them;
  // the pauses under way meanwhile sleep as if they were precise (each still
  // lasts its length at least).
  bool Precise() {
    LONG state = InterlockedCompareExchange(&state_, 0, 0);
    if (state == kUnknown && InterlockedCompareExchange(&state_, kProbing, kUnknown) == kUnknown) {
      state = Probe() ? kPrecise : kCoarse;
      InterlockedExchange(&state_, state);
    }
    return state != kCoarse;
  }
  void Sleep(std::int64_t microseconds) const {
    LARGE_INTEGER interval;
    interval.QuadPart = -microseconds * 10;
    delay_(FALSE, &interval);
  }
  // How early a sleep is to end, in microseconds.
  std::int64_t Lead() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&lead_), 0, 0); }
  // A sleep aimed at its end less Lead() woke `late` microseconds after that.
  void Woke(std::int64_t late) {
    const LONG lead = static_cast<LONG>(Lead());
    const LONG seen = static_cast<LONG>(late < 0 ? 0 : (late > kMostLeadMicroseconds ? kMostLeadMicroseconds : late));
    InterlockedExchange(&lead_, lead + (seen - lead) / kLeadWeight);
  }
  // A pause ended `late` microseconds after its deadline.
  void Ended(std::int64_t late) {
    if (late <= kLateMicroseconds) {
      InterlockedExchange(&strikes_, 0);
    } else if (InterlockedIncrement(&strikes_) >= kStrikesThatDemote &&
               InterlockedCompareExchange(&state_, kProbing, kPrecise) == kPrecise) {
      InterlockedExchange(&strikes_, 0);
      InterlockedExchange(&state_, Probe() ? kPrecise : kCoarse);
    }
  }

 private:
  enum : LONG { kUnknown, kProbing, kPrecise, kCoarse };

  bool Probe() const {
    std::int64_t shortest = -1;
    for (int i = 0; i < kProbeSleeps; ++i) {
      const std::int64_t start = MonotonicMicroseconds();
      Sleep(kProbeMicroseconds);
      const std::int64_t lasted = MonotonicMicroseconds() - start;
      if (i == 0) continue;
      if (shortest < 0 || lasted < shortest) shortest = lasted;
      if (lasted > kProbeGiveUpMicroseconds) break;
    }
    return shortest >= 0 && shortest <= kProbeMicroseconds + kProbeLateMicroseconds;
  }

  Delay delay_ = nullptr;
  LONG state_ = kUnknown;
  LONG strikes_ = 0;
  LONG lead_ = 0;
};

ShortSleep& Sleeps() {
  static ShortSleep sleeps;
  return sleeps;
}

}  // namespace

std::int64_t MonotonicMicroseconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  const std::int64_t f = frequency.QuadPart;
  const std::int64_t c = count.QuadPart;
  return c / f * kMicrosecondsPerSecond + c % f * kMicrosecondsPerSecond / f;
}

std::int64_t MonotonicMilliseconds() { return MonotonicMicroseconds() / 1000; }

void PauseMilliseconds(std::uint32_t milliseconds) {
  PauseUntil(MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000);
}

void PauseUntil(std::int64_t deadline) {
  std::int64_t remaining = deadline - MonotonicMicroseconds();
  if (remaining <= 0) return;
  ShortSleep& sleeps = Sleeps();
  if (sleeps.Precise()) {
    const std::int64_t aim = deadline - sleeps.Lead();
    for (std::int64_t left = remaining - sleeps.Lead(); left > 0; left = aim - MonotonicMicroseconds()) {
      sleeps.Sleep(left);
      const std::int64_t late = MonotonicMicroseconds() - aim;
      if (late >= 0) sleeps.Woke(late);
    }
    while ((remaining = deadline - MonotonicMicroseconds()) > 0) SwitchToThread();
    sleeps.Ended(-remaining);
    return;
  }
  PauseTimer timer;
  for (; remaining > 0; remaining = deadline - MonotonicMicroseconds()) {
    if (timer.precise()) {
      // A high-resolution timer is aimed at the deadline itself.
      if (timer.Arm(remaining)) {
        WaitForSingleObject(timer.handle(), INFINITE);
        continue;
      }
    } else if (remaining <= kLastStretchMicroseconds) {
      SwitchToThread();
      continue;
    } else if (timer.Arm(remaining - kLastStretchMicroseconds)) {
      WaitForSingleObject(timer.handle(), INFINITE);
      continue;
    }
    Sleep(CeilMilliseconds(remaining > kLastStretchMicroseconds ? remaining - kLastStretchMicroseconds : remaining));
  }
}

namespace {

// Waits `milliseconds` dispatching messages; returns early, true, when the
// event handle `interrupt` (may be null) is signalled.
bool WaitDispatching(std::uint32_t milliseconds, HANDLE interrupt) {
  const std::int64_t deadline = MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000;
  bool quit = false;
  bool interrupted = false;
  WPARAM quitCode = 0;
  for (;;) {
    const std::int64_t remaining = deadline - MonotonicMicroseconds();
    if (remaining <= 0) break;
    // The interrupt, when there is one; the wait's own timeout ends it (to
    // the system tick: the waits that must end on time finish with a pause).
    HANDLE handles[1];
    DWORD count = 0;
    const DWORD interruptIndex = count;
    if (interrupt != nullptr) handles[count++] = interrupt;
    const DWORD timeout = CeilMilliseconds(remaining);
    if (quit) {
      // The thread's loop is to end: no more dispatching, only the rest of the wait.
      DWORD woke = WAIT_TIMEOUT;
      if (count > 0) {
        woke = WaitForMultipleObjects(count, handles, FALSE, timeout);
      } else {
        Sleep(timeout);
      }
      if (interrupt != nullptr && woke == WAIT_OBJECT_0 + interruptIndex) {
        interrupted = true;
        break;
      }
      if (woke == WAIT_FAILED) Sleep(1);
      continue;
    }
    // Wakes for the timer, the interrupt, a message, or (without a timer) at the timeout.
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(count, count > 0 ? handles : nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_FAILED) Sleep(1);
    if (interrupt != nullptr && woke == WAIT_OBJECT_0 + interruptIndex) {
      interrupted = true;
      break;
    }
    if (woke != WAIT_OBJECT_0 + count) continue;  // not a message: the loop checks the clock
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quitCode = message.wParam;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return interrupted;
}

}  // namespace

void WaitProcessingMessages(std::uint32_t milliseconds) { WaitDispatching(milliseconds, nullptr); }

bool WaitProcessingMessages(std::uint32_t milliseconds, const Event& interrupt) {
  if (interrupt.IsSet()) return true;
  return WaitDispatching(milliseconds, static_cast<HANDLE>(interrupt.handle())) || interrupt.IsSet();
}

LocalDateTime LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace tovrel
