// The library's entry point: load-time initialisation and unload clean-up.
#include <windows.h>

#include "plugin/lifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      try {
        tovrel::OnLibraryLoad();
      } catch (...) {
        return FALSE;  // no memory: refuse to load rather than run without state
      }
      break;
    case DLL_PROCESS_DETACH:
      // At process exit (reserved != null) other threads are already gone and
      // the process frees everything; only a FreeLibrary needs the clean-up.
      if (reserved == nullptr) tovrel::OnLibraryUnload();
      break;
    default:
      break;
  }
  return TRUE;
}
