// Threads that keep their code loaded while they run it.
//
// StartDetachedThread runs a routine on a thread nobody joins. On Windows the
// thread holds a reference to the module of this code from before it starts
// and ends with FreeLibraryAndExitThread, which releases it and ends the
// thread in one step: a host that unloads the DLL meanwhile only drops its own
// reference, and the unload runs on the last such thread after its routine.
// A routine must not throw and must release what it holds before it returns.
// Stacks are reserved small, so that many threads fit a 32-bit address space.
// A ThreadHandle tells when the thread itself has ended (the broadcasts' worker
// limit counts threads until then).
//
// A thread the plug-in does not own (a host thread) returns into the host and
// cannot end that way: it holds a ModulePin while it runs the module's code.
// The pin's reference is released by a detached thread kPinReleaseGraceMs
// later, never by the holder, whose way back into the host that release could
// unmap.
//
// Thread-safe: no shared state; a ThreadHandle or ModulePin is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace tovrel {

using ThreadRoutine = void (*)(void* argument);

// The end of a thread started by StartDetachedThread. Move-only; releases
// what it holds (on Windows the thread's handle) when it goes.
class ThreadHandle {
 public:
  ThreadHandle() noexcept = default;
  ~ThreadHandle();
  ThreadHandle(ThreadHandle&& other) noexcept;
  ThreadHandle& operator=(ThreadHandle&& other) noexcept;
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

  bool valid() const noexcept;
  // True when the thread has ended, waiting at most `milliseconds` for it.
  // An empty handle has nothing to wait for: true.
  bool WaitForEnd(std::uint32_t milliseconds) const noexcept;

#if !defined(_WIN32)
  struct End;  // the platform's own: what a thread tells its handle as it ends
#endif

 private:
  friend bool StartDetachedThread(ThreadRoutine, void*, ThreadHandle*);
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  std::shared_ptr<End> end_;
#endif
};

// How long a released ModulePin's reference is kept after the pin has gone.
inline constexpr std::uint32_t kPinReleaseGraceMs = 100;

// A reference to the module that holds this code (on Windows; elsewhere
// nothing: no code of the portable build is unloaded). Move-only. When no
// thread can be started to release it, the reference is kept: the module
// then stays loaded for the rest of the process, which is safe.
class ModulePin {
 public:
  ModulePin() noexcept = default;
  ~ModulePin();
  ModulePin(ModulePin&& other) noexcept;
  ModulePin& operator=(ModulePin&& other) noexcept;
  ModulePin(const ModulePin&) = delete;
  ModulePin& operator=(const ModulePin&) = delete;

  bool held() const noexcept { return module_ != nullptr; }

 private:
  friend ModulePin PinModule() noexcept;
  void Release() noexcept;
  void* module_ = nullptr;
};

// A pin of the module that holds this code; an empty pin when the system
// refused one (or on a platform without modules to pin).
ModulePin PinModule() noexcept;

// A number that tells the calling thread from every other thread alive.
std::uint32_t CurrentThreadId() noexcept;

// Starts routine(argument) on a new detached thread. True when the thread was
// started: the argument then belongs to the routine, and `handle`, when given,
// holds the thread's end. False when no thread could be made (or the module
// could not be pinned): routine has not run and the argument is still the
// caller's.
bool StartDetachedThread(ThreadRoutine routine, void* argument, ThreadHandle* handle = nullptr);

}  // namespace tovrel
