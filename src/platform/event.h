// Event: a flag that one thread raises and others wait for.
//
// Manual reset: once Set, it stays set (every waiter, present and later,
// returns at once) until the object goes. Broadcasts use one per run as their
// stop signal, so that a thread between two attempts wakes at once.
//
// On Windows it is an event object (one handle for the object's life), which
// WaitProcessingMessages (clock.h) can wait on beside the thread's window
// messages; elsewhere a flag under a mutex and a condition variable.
//
// Thread-safe: that is its purpose. Not copyable or movable.
#pragma once

#include <cstdint>

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#endif

namespace tovrel {

class Event {
 public:
  Event() noexcept;
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set() noexcept;
  bool IsSet() const noexcept;
  // Waits until the event is set, at most `milliseconds`; true when it is set.
  bool WaitFor(std::uint32_t milliseconds) const noexcept;

#if defined(_WIN32)
  // The event object's handle (a HANDLE), or null when the system had none to
  // give: the event then never wakes a waiter early, and IsSet still tells.
  void* handle() const noexcept { return handle_; }
#endif

 private:
#if defined(_WIN32)
  void* handle_;
  volatile long set_ = 0;  // what IsSet reads, also without a handle
#else
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
#endif
};

}  // namespace tovrel
