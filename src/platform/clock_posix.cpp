#include "platform/clock.h"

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
  return static_cast<std::int64_t>(now.tv_sec) * kMicrosecondsPerSecond + now.tv_nsec / kNanosecondsPerMicrosecond;
}

std::int64_t MonotonicMilliseconds() { return MonotonicMicroseconds() / 1000; }

void PauseMilliseconds(std::uint32_t milliseconds) {
  timespec until = Now();
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  // An absolute deadline: a signal that interrupts the sleep does not shorten it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void WaitProcessingMessages(std::uint32_t milliseconds) { PauseMilliseconds(milliseconds); }

}  // namespace tovrel
