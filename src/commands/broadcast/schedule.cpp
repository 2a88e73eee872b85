#include "commands/broadcast/schedule.h"

namespace tovrel {

std::uint32_t RetryWaitMs(SendMode mode, std::uint32_t attempt) {
  // Doublings of the first wait: a worker's first wait is that wait, plain
  // text repeats its first send at once and takes the first wait after that.
  std::uint32_t doublings = attempt == 0 ? 0 : attempt - 1;
  if (mode == SendMode::kPlainText) {
    if (attempt <= 1) return 0;
    doublings = attempt - 2;
  }
  std::uint32_t wait = kFirstRetryWaitMs;
  for (; doublings > 0 && wait < kLongestRetryWaitMs; --doublings) wait *= 2;
  return wait < kLongestRetryWaitMs ? wait : kLongestRetryWaitMs;
}

}  // namespace tovrel
