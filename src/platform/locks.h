// Locks that leave nothing behind: a mutex, a reader-writer lock and a
// condition variable to wait on under the mutex.
//
// Why not the standard ones: the DLL is loaded and unloaded many times in one
// host process, and this toolchain's std::mutex and std::shared_mutex sit on a
// thread library that allocates for a lock at first use and is never told
// when it goes (memory per mutex, two semaphore handles per shared mutex). On
// Windows these are SRW locks and a CONDITION_VARIABLE: no handle, no
// allocation. Elsewhere they are std::mutex, std::shared_mutex and
// std::condition_variable_any.
//
// Mutex is Lockable, SharedMutex also SharedLockable; neither is recursive,
// copyable or movable. A lock must not be destroyed while held.
#pragma once

#include <cstdint>
#include <mutex>

#if !defined(_WIN32)
#include <condition_variable>
#include <shared_mutex>
#endif

namespace tovrel {

class Mutex {
 public:
  Mutex() noexcept = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() noexcept;
  bool try_lock() noexcept;
  void unlock() noexcept;

 private:
  friend class ConditionVariable;
#if defined(_WIN32)
  void* lock_ = nullptr;  // an SRWLOCK, initialised to zero
#else
  std::mutex lock_;
#endif
};

class SharedMutex {
 public:
  SharedMutex() noexcept = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() noexcept;  // exclusive
  bool try_lock() noexcept;
  void unlock() noexcept;
  void lock_shared() noexcept;
  bool try_lock_shared() noexcept;
  void unlock_shared() noexcept;

 private:
#if defined(_WIN32)
  void* lock_ = nullptr;  // an SRWLOCK, initialised to zero
#else
  std::shared_mutex lock_;
#endif
};

// Waits for a change that another thread announces under the same Mutex.
// Wake-ups may be spurious: callers wait in a loop on their own condition.
class ConditionVariable {
 public:
  ConditionVariable() noexcept = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Releases the lock while it waits, at most `milliseconds`, and holds it
  // again on return. REQUIRES: `lock` owns its mutex.
  void WaitFor(std::unique_lock<Mutex>& lock, std::uint32_t milliseconds) noexcept;
  void NotifyAll() noexcept;

 private:
#if defined(_WIN32)
  void* condition_ = nullptr;  // a CONDITION_VARIABLE, initialised to zero
#else
  std::condition_variable_any condition_;
#endif
};

}  // namespace tovrel
