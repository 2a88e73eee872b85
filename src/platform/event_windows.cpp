/*
 * Keeps the state in an interlocked flag and uses the kernel event only for waking, so every
 * answer comes from the flag.
 */
#include "platform/event.h"

#include <windows.h>

#include "platform/clock.h"

namespace tovrel {

Event::Event() noexcept : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Event::~Event() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

void Event::Set() noexcept {
  // Flag first: a waiter woken by the event returns IsSet, which could otherwise still read false.
  InterlockedExchange(&set_, 1);
  if (handle_ != nullptr) SetEvent(handle_);
}

bool Event::IsSet() const noexcept { return InterlockedCompareExchange(const_cast<volatile long*>(&set_), 0, 0) != 0; }

bool Event::WaitFor(std::uint32_t milliseconds) const noexcept {
  if (IsSet()) return true;
  if (handle_ != nullptr) {
    WaitForSingleObject(handle_, milliseconds);
  } else {
    PauseMilliseconds(milliseconds);
  }
  return IsSet();
}

}  // namespace tovrel
