#include "commands/retry_schedule.h"

namespace tovrel {

std::uint32_t RetryWaitMs(SendMode mode, std::uint32_t attempt) {
  // Doublings after the first 100 ms: a worker's first wait is its 100 ms,
  // plain text repeats its first once at once and starts at 100 ms after that.
  std::uint32_t doublings = attempt == 0 ? 0 : attempt - 1;
  if (mode == SendMode::kPlainText) {
    if (attempt <= 1) return 0;
    doublings = attempt - 2;
  }
  if (doublings >= 6) return kLongestRetryWaitMs;  // 100 << 6 is already past 5 s
  const std::uint32_t wait = 100u << doublings;
  return wait < kLongestRetryWaitMs ? wait : kLongestRetryWaitMs;
}

}  // namespace tovrel
