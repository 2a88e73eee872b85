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
// A thread the plug-in does not own (a host thread running a broadcast, a
// command or the settings window's message loop) cannot end that way: it
// returns into the host. It keeps the module with a ModulePin instead, for
// as long as it runs the module's code. The pin's reference must not be
// released by the holding thread itself, as that release may be the last and
// unmap the code it returns through; a ModulePin that goes hands its
// reference to a detached thread of the kind above, which waits
// kPinReleaseGraceMs (the holder has long returned into the host by then)
// and releases it, so the module's unload runs on that thread.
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
