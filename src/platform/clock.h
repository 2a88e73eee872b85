// Monotonic time and pauses that last what they say.
//
// A plain Sleep(20) on Windows usually lasts a whole timer tick or two (about
// 31 ms at the default 15.6 ms tick), which would make every paced loop half
// again as long. The pauses here honour short lengths as measured on the
// monotonic clock, each never ending before its length has passed, at the
// least cost the system allows:
//   - where the system's own short sleep ends within microseconds of its
//     length (Wine: a sleep of the process itself, no server call; probed at
//     the first pause of the process), a pause is that sleep, aimed early by
//     the tens of microseconds it wakes late, the rest given in turns;
//   - otherwise on a high-resolution waitable timer (Windows 10 1803 and
//     later), aimed at the end itself;
//   - otherwise (Windows 7 and 8) on an ordinary waitable timer with the
//     system timer at 1 ms resolution for the wait, aimed a millisecond early
//     as it wakes up to that late, the last millisecond given to other threads
//     in turns;
//   - elsewhere than on Windows, a sleep until an absolute monotonic time.
// The timers are kept for the process and reused: a pause creates no kernel
// object once as many exist as threads have paused at once. The waits that
// dispatch messages use their own timeout, to the system tick (a wait that
// must end on time finishes with a pause).
//
// Thread-safe.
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
