// Monotonic time and pauses that last what they say.
//
// A plain Sleep(20) on Windows usually lasts a whole timer tick or two (about
// 31 ms at the default 15.6 ms tick), which would make every paced loop half
// again as long. The pauses here honour short lengths as measured on the
// monotonic clock: on Windows they wait on a high-resolution waitable timer
// where the system has one (Windows 10 1803 and later, and Wine), otherwise on
// an ordinary waitable timer with the system timer at 1 ms resolution for the
// length of the wait; elsewhere they sleep until an absolute monotonic time.
// Each pause rechecks the clock and waits again if it woke early, so it never
// ends before its length has passed. Timers wake up to a millisecond late
// (under Wine every time): on Windows a pause sleeps until a millisecond
// before its end and gives the processor to other threads in turns for the
// rest, so it ends within a few microseconds of its end, at the cost of that
// last millisecond's turns (a 20 ms pause spends about 5 % of one core).
//
// Thread-safe: no shared state; each call uses its own timer.
#pragma once

#include <cstdint>

namespace tovrel {

class Event;

// Microseconds and milliseconds since an arbitrary fixed moment; never go back.
std::int64_t MonotonicMicroseconds();
std::int64_t MonotonicMilliseconds();

// Blocks the calling thread for at least `milliseconds` as measured.
void PauseMilliseconds(std::uint32_t milliseconds);

// Blocks the calling thread until MonotonicMicroseconds() has reached
// `deadline`; returns at once when it has already.
void PauseUntil(std::int64_t deadline);

// Waits at least `milliseconds` as measured while dispatching the calling
// thread's window messages as they arrive (the thread's windows, and the
// hidden windows of a single-threaded COM apartment, keep working). A WM_QUIT
// taken from the queue is posted again for the thread's own loop. Elsewhere
// than on Windows there are no window messages: the same as PauseMilliseconds.
void WaitProcessingMessages(std::uint32_t milliseconds);

// The same, ending early as soon as `interrupt` is set. True when it was set.
bool WaitProcessingMessages(std::uint32_t milliseconds, const Event& interrupt);

// The local date and time of the system clock, to the millisecond.
struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
LocalDateTime LocalNow();

}  // namespace tovrel
