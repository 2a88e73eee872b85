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
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  start.routine(start.argument);
  // Releases the module and ends the thread without returning into it.
  FreeLibraryAndExitThread(start.module, 0);
}

}  // namespace

bool StartDetachedThread(ThreadRoutine routine, void* argument) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&DetachedThreadEntry), &module)) {
    return false;
  }
  auto* start = new (std::nothrow) ThreadStart{routine, argument, module};
  if (start == nullptr) {
    FreeLibrary(module);
    return false;
  }
  HANDLE thread = CreateThread(nullptr, kStackReservation, &DetachedThreadEntry, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    delete start;
    FreeLibrary(module);
    return false;
  }
  CloseHandle(thread);  // nobody waits for it
  return true;
}

}  // namespace tovrel
