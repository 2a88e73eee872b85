/*
 * Reads the monotonic clock as microseconds and turns each pause into an absolute deadline on that
 * same clock. The interruptible wait rests on the event itself rather than on the sleep. Local
 * time comes from the realtime clock, which can be set back or forward, so it must not be mixed
 * into deadlines.
 */
#include "platform/clock.h"

#include "platform/event.h"

#include <time.h>

#include <cerrno>

namespace tovrel {
namespace {

constexpr std::int64_t kNanosecondsPerMicrosecond = 1000;
constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

std::int64_t MonotonicMicroseconds() {
  const timespec now = Now();
  // Widened before multiplying, so a 32-bit time_t cannot overflow; 5 s and 1999 ns give 5000001.
  return static_cast<std::int64_t>(now.tv_sec) * kMicrosecondsPerSecond + now.tv_nsec / kNanosecondsPerMicrosecond;
}

std::int64_t MonotonicMilliseconds() { return MonotonicMicroseconds() / 1000; }

void PauseMilliseconds(std::uint32_t milliseconds) {
  // In 32 bits the product would wrap beyond 4294967 ms, about 71 minutes.
  PauseUntil(MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000);
}

void PauseUntil(std::int64_t deadline) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(deadline / kMicrosecondsPerSecond);
  // The remainder keeps tv_nsec below one second: 5000001 becomes 5 s and 1000 ns.
  until.tv_nsec = static_cast<long>(deadline % kMicrosecondsPerSecond * kNanosecondsPerMicrosecond);
  // An absolute deadline: a signal that interrupts the sleep does not shorten it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void WaitProcessingMessages(std::uint32_t milliseconds) { PauseMilliseconds(milliseconds); }

bool WaitProcessingMessages(std::uint32_t milliseconds, const Event& interrupt) {
  return interrupt.WaitFor(milliseconds);
}

LocalDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace tovrel
