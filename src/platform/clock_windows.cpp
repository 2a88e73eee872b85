#include "platform/clock.h"

#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

#include "platform/event.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tovrel {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kLastStretchMicroseconds = 1000;

// A one-shot timer for one pause: high resolution where the system has it;
// otherwise an ordinary timer, with the system timer at 1 ms resolution for as
// long as this object lives.
class PauseTimer {
 public:
  PauseTimer() {
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (handle_ == nullptr) {
      coarse_ = timeBeginPeriod(1) == TIMERR_NOERROR;
      handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
  }
  ~PauseTimer() {
    if (handle_ != nullptr) CloseHandle(handle_);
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

 private:
  HANDLE handle_ = nullptr;
  bool coarse_ = false;
};

// Whole milliseconds, rounded up, for the APIs that take them.
DWORD CeilMilliseconds(std::int64_t microseconds) { return static_cast<DWORD>((microseconds + 999) / 1000); }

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
  if (deadline - MonotonicMicroseconds() <= 0) return;
  PauseTimer timer;
  for (;;) {
    const std::int64_t remaining = deadline - MonotonicMicroseconds();
    if (remaining <= 0) return;
    // The timer wakes late by up to a millisecond: it is aimed that much
    // early, and the last stretch is given to other threads in turns.
    if (remaining <= kLastStretchMicroseconds) {
      SwitchToThread();
    } else if (timer.Arm(remaining - kLastStretchMicroseconds)) {
      WaitForSingleObject(timer.handle(), INFINITE);
    } else {
      Sleep(CeilMilliseconds(remaining - kLastStretchMicroseconds));
    }
  }
}

namespace {

// Waits `milliseconds` dispatching messages; returns early, true, when the
// event handle `interrupt` (may be null) is signalled.
bool WaitDispatching(std::uint32_t milliseconds, HANDLE interrupt) {
  const std::int64_t deadline = MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000;
  PauseTimer timer;
  bool quit = false;
  bool interrupted = false;
  WPARAM quitCode = 0;
  for (;;) {
    const std::int64_t remaining = deadline - MonotonicMicroseconds();
    if (remaining <= 0) break;
    // The handles waited on: the timer (when there is one), then the interrupt.
    HANDLE handles[2];
    DWORD count = 0;
    const bool armed = timer.Arm(remaining);
    if (armed) handles[count++] = timer.handle();
    const DWORD interruptIndex = count;
    if (interrupt != nullptr) handles[count++] = interrupt;
    const DWORD timeout = armed ? INFINITE : CeilMilliseconds(remaining);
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
