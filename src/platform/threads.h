// Detached threads that keep their code loaded.
//
// StartDetachedThread runs a routine on a new thread that nobody joins or
// tracks. On Windows the thread holds a reference to the module that contains
// this code (the plug-in DLL, or the program it is linked into) from before it
// starts until its very last instruction: it ends with
// FreeLibraryAndExitThread, which releases the module and ends the thread in
// one step inside the system, so no instruction of the module runs after the
// release. A host that unloads the DLL while such threads run therefore only
// drops its own reference: the DLL stays mapped, and its unload clean-up
// (DLL_PROCESS_DETACH) runs on the last of these threads to end, inside that
// FreeLibraryAndExitThread, after its routine has returned. Everything a
// routine uses from the module's process-wide state thus outlives it.
//
// Rules for routines: no exception may leave the routine (the thread would
// terminate the host); the routine must have released everything it holds
// (COM objects, locks) before it returns.
//
// Thread stacks are reserved at 256 KB rather than the default 1 MB, so that
// many such threads at once fit a 32-bit address space.
//
// A caller that must know when such a thread has really ended (not only its
// routine: the thread itself, gone from the process) may keep its
// ThreadHandle. Broadcasts use that to keep the number of their threads alive
// within a limit at every moment.
//
// Thread-safe: no shared state; a ThreadHandle is used by one thread at a time.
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

// Starts routine(argument) on a new detached thread. True when the thread was
// started: the argument then belongs to the routine, and `handle`, when given,
// holds the thread's end. False when no thread could be made (or the module
// could not be pinned): routine has not run and the argument is still the
// caller's.
bool StartDetachedThread(ThreadRoutine routine, void* argument, ThreadHandle* handle = nullptr);

}  // namespace tovrel
