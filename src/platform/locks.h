// Locks that leave nothing behind: a mutex and a reader-writer lock.
//
// On Windows both are slim reader/writer locks (SRWLOCK): no handle, no
// allocation, nothing to release when the lock goes. The DLL is loaded and
// unloaded many times in one host process, and its state with its locks
// each time. The C++ library's own std::mutex and std::shared_mutex of this
// toolchain sit on a thread library that allocates for a lock when it is
// first used and is never told when it goes (the C++ library skips the
// destroy call for locks it can initialise statically): every std::mutex
// keeps a little memory, every std::shared_mutex that was locked two
// semaphore handles. Elsewhere these are std::mutex and std::shared_mutex.
//
// Mutex meets the standard's Lockable requirements (std::lock_guard,
// std::unique_lock); SharedMutex also SharedLockable (std::shared_lock).
// Neither is recursive. Not copyable or movable.
//
// Thread-safe: that is their purpose. A lock must not be destroyed while
// held.
#pragma once

#if !defined(_WIN32)
#include <mutex>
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

}  // namespace tovrel
