// The thread-local storage index of the thread library linked into the DLL.
//
// That library takes one TLS index for its per-thread records the first time
// it is used and never gives it back. A process has 1088 of them: a host that
// loads and unloads the plug-in a thousand times would run out, and the next
// load would abort the host process inside the library's start-up. So the
// library's calls to TlsAlloc go through a shim that records the index (the
// import slot it calls through is defined here, so the linker takes this one
// instead of the import library's), and the index is freed when the DLL is
// unloaded, after the runtimes have shut down.
//
// Only the thread library calls TlsAlloc in this DLL. Nothing here may use a
// function-local static or a lock of the runtimes: they would call TlsAlloc.
#include <windows.h>

#include <cstdlib>

namespace {

constexpr LONG kRecorded = 4;  // the library takes one; room for a few more
DWORD runtimeIndexes[kRecorded] = {TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES};
LONG taken = 0;

using TlsAllocFunction = DWORD(WINAPI*)();

// Runs as the last of the DLL's exit functions (it is registered first), when
// the C++ runtime and the thread library are done with their records.
void FreeRuntimeIndexes() {
  const LONG count = taken < kRecorded ? taken : kRecorded;
  for (LONG i = 0; i < count; ++i) {
    if (runtimeIndexes[i] != TLS_OUT_OF_INDEXES) TlsFree(runtimeIndexes[i]);
    runtimeIndexes[i] = TLS_OUT_OF_INDEXES;
  }
  taken = 0;
}

// Before every other constructor of the DLL, so that its exit function runs
// after every other one.
__attribute__((constructor(101))) void ScheduleFreeRuntimeIndexes() { std::atexit(&FreeRuntimeIndexes); }

}  // namespace

extern "C" DWORD WINAPI TovrelRecordingTlsAlloc() {
  // The system's TlsAlloc, found by name: the import slot is this file's.
  const auto system = reinterpret_cast<TlsAllocFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "TlsAlloc")));
  if (system == nullptr) return TLS_OUT_OF_INDEXES;
  const DWORD index = system();
  if (index != TLS_OUT_OF_INDEXES) {
    const LONG slot = InterlockedIncrement(&taken) - 1;
    if (slot < kRecorded) runtimeIndexes[slot] = index;
  }
  return index;
}

// The import slot through which code in this DLL calls TlsAlloc.
asm(".data\n"
    ".globl __imp__TlsAlloc@0\n"
    ".p2align 2\n"
    "__imp__TlsAlloc@0:\n"
    ".long _TovrelRecordingTlsAlloc@0\n"
    ".text\n");
