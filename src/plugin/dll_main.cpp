// The library's entry point: load-time initialisation and unload clean-up.
//
// The DLL carries its C and C++ runtimes and their thread library inside it
// (it needs only system DLLs), and a host may load and unload it many times
// in one process. What those runtimes hold must go back with each unload:
//   - the thread library keeps a record for each thread that has used it,
//     with two handles, and frees it when the loader tells it that the
//     thread ends: so thread notifications stay on (they are what the static
//     runtime needs). The runtime's own start-up makes such a record for the
//     thread that loads the DLL, and an unload is no thread end: the
//     loading thread is therefore detached from the runtimes right after
//     start-up (with the runtime's once-only set-up done by then,
//     FirstLocalStatic), and the unloading thread right before the runtimes
//     shut down (DetachCallingThread), as if each ended;
//   - the C++ runtime's emergency pool for exceptions (about 19 KB), which it
//     frees only on request.
#include <windows.h>

#include "plugin/lifecycle.h"

namespace __gnu_cxx {
void __freeres() noexcept;  // the C++ runtime's own: frees its emergency exception pool
}

namespace {

void NTAPI OnUnloadThreadDetach(PVOID module, DWORD reason, PVOID reserved);

// This module's TLS callback, in .CRT$XLE: the loader calls a module's TLS
// callbacks in the order of their sections (.CRT$XLA .. .CRT$XLZ), each
// before the entry point, and this one sits just ahead of the thread
// library's (.CRT$XLF).
__attribute__((section(".CRT$XLE"), used)) const PIMAGE_TLS_CALLBACK kUnloadThreadDetach = &OnUnloadThreadDetach;

// Calls every TLS callback of the module after ours with DLL_THREAD_DETACH,
// which is what the loader does for a thread that ends: the thread library
// closes and frees the calling thread's record (a later use makes a new one).
void DetachCallingThread(PVOID module) {
  // `module` is this module's base address: its headers lead to its TLS directory.
  const auto* base = static_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  if (directory.VirtualAddress == 0) return;
  const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + directory.VirtualAddress);
  bool later = false;
  for (auto* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
       callback != nullptr && *callback != nullptr; ++callback) {
    if (*callback == kUnloadThreadDetach) {
      later = true;
    } else if (later) {
      (*callback)(module, DLL_THREAD_DETACH, nullptr);
    }
  }
}

// The C++ runtime makes the lock it guards function-local statics with when
// the first of them is initialised, through the thread library's once-only
// call, which gives the calling thread a record. Passing one here makes that
// happen on the loading thread during start-up, before it is detached;
// otherwise it would happen on whichever thread first reaches such a static,
// and a host thread that lives on while the last broadcast worker unloads the
// DLL would keep that record.
DWORD FirstLocalStatic() {
  static const DWORD loadingThread = GetCurrentThreadId();
  return loadingThread;
}

// Before the runtimes see the unload by FreeLibrary, the unloading thread
// leaves them. (At process exit everything goes anyway.)
void NTAPI OnUnloadThreadDetach(PVOID module, DWORD reason, PVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) DetachCallingThread(module);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      try {
        tovrel::OnLibraryLoad();
      } catch (...) {
        return FALSE;  // no memory: refuse to load rather than run without state
      }
      FirstLocalStatic();
      DetachCallingThread(instance);  // the record the runtimes' start-up made
      break;
    }
    case DLL_PROCESS_DETACH:
      // At process exit (reserved != null) other threads are already gone and
      // the process frees everything; only a FreeLibrary needs the clean-up.
      if (reserved == nullptr) {
        tovrel::OnLibraryUnload();
        __gnu_cxx::__freeres();
      }
      break;
    default: break;
  }
  return TRUE;
}
