/*
 * Implements the locks by treating each object's single pointer member as the system's own lock or
 * condition structure. The system changes that storage in place, so the objects must stay at one
 * address while in use.
 */
#include "platform/locks.h"

#include <windows.h>

namespace tovrel {
namespace {

// The object's storage is one pointer, zero-initialised: exactly an SRWLOCK
// in its initial state (SRWLOCK_INIT).
static_assert(sizeof(void*) == sizeof(SRWLOCK), "an SRWLOCK is one pointer");
static_assert(sizeof(void*) == sizeof(CONDITION_VARIABLE), "a CONDITION_VARIABLE is one pointer");

// Takes the member by reference: a copy of the pointer would give every call a different lock.
PSRWLOCK Srw(void*& storage) { return reinterpret_cast<PSRWLOCK>(&storage); }

}  // namespace

void Mutex::lock() noexcept { AcquireSRWLockExclusive(Srw(lock_)); }
bool Mutex::try_lock() noexcept { return TryAcquireSRWLockExclusive(Srw(lock_)) != 0; }
void Mutex::unlock() noexcept { ReleaseSRWLockExclusive(Srw(lock_)); }

void SharedMutex::lock() noexcept { AcquireSRWLockExclusive(Srw(lock_)); }
bool SharedMutex::try_lock() noexcept { return TryAcquireSRWLockExclusive(Srw(lock_)) != 0; }
void SharedMutex::unlock() noexcept { ReleaseSRWLockExclusive(Srw(lock_)); }
void SharedMutex::lock_shared() noexcept { AcquireSRWLockShared(Srw(lock_)); }
bool SharedMutex::try_lock_shared() noexcept { return TryAcquireSRWLockShared(Srw(lock_)) != 0; }
void SharedMutex::unlock_shared() noexcept { ReleaseSRWLockShared(Srw(lock_)); }

// The final 0 says the lock is held exclusively, as a Mutex is. The result is dropped, so a
// timeout looks like a wake-up and callers must recheck their condition.
void ConditionVariable::WaitFor(std::unique_lock<Mutex>& lock, std::uint32_t milliseconds) noexcept {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&condition_), Srw(lock.mutex()->lock_), milliseconds,
                            0);
}

void ConditionVariable::NotifyAll() noexcept {
  WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&condition_));
}

}  // namespace tovrel
