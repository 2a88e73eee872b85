#include "platform/locks.h"

namespace tovrel {

// std::mutex::lock reports failure (a resource error) only by throwing; a lock
// that cannot be taken is not survivable here either, so it ends the program.
void Mutex::lock() noexcept { lock_.lock(); }
bool Mutex::try_lock() noexcept { return lock_.try_lock(); }
void Mutex::unlock() noexcept { lock_.unlock(); }

void SharedMutex::lock() noexcept { lock_.lock(); }
bool SharedMutex::try_lock() noexcept { return lock_.try_lock(); }
void SharedMutex::unlock() noexcept { lock_.unlock(); }
void SharedMutex::lock_shared() noexcept { lock_.lock_shared(); }
bool SharedMutex::try_lock_shared() noexcept { return lock_.try_lock_shared(); }
void SharedMutex::unlock_shared() noexcept { lock_.unlock_shared(); }

void ConditionVariable::WaitFor(std::unique_lock<Mutex>& lock, std::uint32_t milliseconds) noexcept {
  condition_.wait_for(lock, std::chrono::milliseconds(milliseconds));
}

void ConditionVariable::NotifyAll() noexcept { condition_.notify_all(); }

}  // namespace tovrel
