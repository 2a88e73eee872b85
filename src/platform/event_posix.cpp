/*
 * Guards the flag with a mutex and wakes sleeping waiters through a condition variable.
 */
#include "platform/event.h"

namespace tovrel {

Event::Event() noexcept = default;
Event::~Event() = default;

void Event::Set() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

bool Event::IsSet() const noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Event::WaitFor(std::uint32_t milliseconds) const noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested before sleeping too, so an earlier Set is not missed and a spurious
  // wake does not end the wait.
  changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; });
  return set_;
}

}  // namespace tovrel
