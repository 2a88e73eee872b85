#include "platform/threads.h"

#include <windows.h>

#include <new>

namespace tovrel {
namespace {

constexpr SIZE_T kStackReservation = 256 * 1024;

struct ThreadStart {
  ThreadRoutine routine;
  void* argument;
  HMODULE module;  // the reference this thread holds, released as it ends
};

DWORD WINAPI DetachedThreadEntry(LPVOID parameter) {
  // Copied to the stack and freed first, because FreeLibraryAndExitThread never returns and
  // nothing after it could free the record.
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  start.routine(start.argument);
  // Releases the module and ends the thread without returning into it.
  FreeLibraryAndExitThread(start.module, 0);
}

// A released pin's reference, dropped after the grace by a thread that holds
// the module itself until its last instruction.
void ReleasePinLater(void* module) {
  Sleep(kPinReleaseGraceMs);
  FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace

ModulePin::~ModulePin() { Release(); }

ModulePin::ModulePin(ModulePin&& other) noexcept : module_(other.module_) { other.module_ = nullptr; }

ModulePin& ModulePin::operator=(ModulePin&& other) noexcept {
  if (this != &other) {
    Release();
    module_ = other.module_;
    other.module_ = nullptr;
  }
  return *this;
}

void ModulePin::Release() noexcept {
  if (module_ == nullptr) return;
  // Kept for good when no thread can take it: the module stays loaded.
  StartDetachedThread(&ReleasePinLater, module_);
  module_ = nullptr;
}

ModulePin PinModule() noexcept {
  ModulePin pin;
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ReleasePinLater),
                         &module)) {
    pin.module_ = module;
  }
  return pin;
}

ThreadHandle::~ThreadHandle() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

bool ThreadHandle::valid() const noexcept { return handle_ != nullptr; }

bool ThreadHandle::WaitForEnd(std::uint32_t milliseconds) const noexcept {
  return handle_ == nullptr || WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

std::uint32_t CurrentThreadId() noexcept { return GetCurrentThreadId(); }

bool StartDetachedThread(ThreadRoutine routine, void* argument, ThreadHandle* handle) {
  HMODULE module = nullptr;
  // The module is found by an address inside it, and the call adds a reference to it.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DetachedThreadEntry),
                          &module)) {
    return false;
  }
  auto* start = new (std::nothrow) ThreadStart{routine, argument, module};
  if (start == nullptr) {
    FreeLibrary(module);
    return false;
  }
  // Without the reservation flag, the size would set the initially committed stack instead.
  HANDLE thread =
      CreateThread(nullptr, kStackReservation, &DetachedThreadEntry, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    delete start;
    FreeLibrary(module);
    return false;
  }
  // Assigning an empty handle first closes the one the caller's object may still hold.
  if (handle != nullptr) {
    *handle = ThreadHandle();
    handle->handle_ = thread;
  } else {
    CloseHandle(thread);  // nobody waits for it
  }
  return true;
}

}  // namespace tovrel
