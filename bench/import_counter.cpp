#include "import_counter.h"

#include <atomic>
#include <cstring>

namespace bench {
namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_threads{0};
std::atomic<long> g_views{0};
std::atomic<long> g_ini{0};

// The wrapped functions, each with the address the import had.
#define BENCH_WRAP(ret, conv, name, counter, params, args) \
  using name##Fn = ret(conv*) params;                      \
  name##Fn g_##name = nullptr;                             \
  ret conv Counted##name params {                          \
    ++counter;                                             \
    return g_##name args;                                  \
  }

BENCH_WRAP(HANDLE, WINAPI, CreateEventA, g_objects, (LPSECURITY_ATTRIBUTES a, BOOL b, BOOL c, LPCSTR d), (a, b, c, d))
BENCH_WRAP(HANDLE, WINAPI, CreateEventW, g_objects, (LPSECURITY_ATTRIBUTES a, BOOL b, BOOL c, LPCWSTR d), (a, b, c, d))
BENCH_WRAP(HANDLE, WINAPI, CreateEventExW, g_objects, (LPSECURITY_ATTRIBUTES a, LPCWSTR b, DWORD c, DWORD d),
           (a, b, c, d))
BENCH_WRAP(HANDLE, WINAPI, CreateSemaphoreA, g_objects, (LPSECURITY_ATTRIBUTES a, LONG b, LONG c, LPCSTR d),
           (a, b, c, d))
BENCH_WRAP(HANDLE, WINAPI, CreateSemaphoreW, g_objects, (LPSECURITY_ATTRIBUTES a, LONG b, LONG c, LPCWSTR d),
           (a, b, c, d))
BENCH_WRAP(HANDLE, WINAPI, CreateMutexW, g_objects, (LPSECURITY_ATTRIBUTES a, BOOL b, LPCWSTR c), (a, b, c))
BENCH_WRAP(HANDLE, WINAPI, CreateWaitableTimerW, g_objects, (LPSECURITY_ATTRIBUTES a, BOOL b, LPCWSTR c), (a, b, c))
BENCH_WRAP(HANDLE, WINAPI, CreateWaitableTimerExW, g_objects, (LPSECURITY_ATTRIBUTES a, LPCWSTR b, DWORD c, DWORD d),
           (a, b, c, d))
BENCH_WRAP(HANDLE, WINAPI, CreateFileW, g_objects,
           (LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g), (a, b, c, d, e, f, g))
BENCH_WRAP(HANDLE, WINAPI, CreateFileA, g_objects,
           (LPCSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g), (a, b, c, d, e, f, g))
BENCH_WRAP(HANDLE, WINAPI, CreateFileMappingW, g_objects,
           (HANDLE a, LPSECURITY_ATTRIBUTES b, DWORD c, DWORD d, DWORD e, LPCWSTR f), (a, b, c, d, e, f))
BENCH_WRAP(HANDLE, WINAPI, CreateFileMappingA, g_objects,
           (HANDLE a, LPSECURITY_ATTRIBUTES b, DWORD c, DWORD d, DWORD e, LPCSTR f), (a, b, c, d, e, f))
BENCH_WRAP(HANDLE, WINAPI, OpenThread, g_objects, (DWORD a, BOOL b, DWORD c), (a, b, c))
BENCH_WRAP(BOOL, WINAPI, DuplicateHandle, g_objects,
           (HANDLE a, HANDLE b, HANDLE c, LPHANDLE d, DWORD e, BOOL f, DWORD g), (a, b, c, d, e, f, g))
BENCH_WRAP(LPVOID, WINAPI, MapViewOfFile, g_views, (HANDLE a, DWORD b, DWORD c, DWORD d, SIZE_T e), (a, b, c, d, e))
BENCH_WRAP(LPVOID, WINAPI, MapViewOfFileEx, g_views, (HANDLE a, DWORD b, DWORD c, DWORD d, SIZE_T e, LPVOID f),
           (a, b, c, d, e, f))
BENCH_WRAP(DWORD, WINAPI, GetPrivateProfileStringA, g_ini, (LPCSTR a, LPCSTR b, LPCSTR c, LPSTR d, DWORD e, LPCSTR f),
           (a, b, c, d, e, f))
BENCH_WRAP(DWORD, WINAPI, GetPrivateProfileStringW, g_ini,
           (LPCWSTR a, LPCWSTR b, LPCWSTR c, LPWSTR d, DWORD e, LPCWSTR f), (a, b, c, d, e, f))
BENCH_WRAP(DWORD, WINAPI, GetPrivateProfileSectionA, g_ini, (LPCSTR a, LPSTR b, DWORD c, LPCSTR d), (a, b, c, d))
BENCH_WRAP(DWORD, WINAPI, GetPrivateProfileSectionNamesA, g_ini, (LPSTR a, DWORD b, LPCSTR c), (a, b, c))
BENCH_WRAP(UINT, WINAPI, GetPrivateProfileIntA, g_ini, (LPCSTR a, LPCSTR b, INT c, LPCSTR d), (a, b, c, d))
BENCH_WRAP(BOOL, WINAPI, WritePrivateProfileStringA, g_ini, (LPCSTR a, LPCSTR b, LPCSTR c, LPCSTR d), (a, b, c, d))
BENCH_WRAP(BOOL, WINAPI, WritePrivateProfileStringW, g_ini, (LPCWSTR a, LPCWSTR b, LPCWSTR c, LPCWSTR d), (a, b, c, d))

// Threads: counted as objects and as threads.
using CreateThreadFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
CreateThreadFn g_CreateThread = nullptr;
HANDLE WINAPI CountedCreateThread(LPSECURITY_ATTRIBUTES a, SIZE_T b, LPTHREAD_START_ROUTINE c, LPVOID d, DWORD e,
                                  LPDWORD f) {
  ++g_objects;
  ++g_threads;
  return g_CreateThread(a, b, c, d, e, f);
}
using BeginThreadFn = uintptr_t(__cdecl*)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*);
BeginThreadFn g__beginthreadex = nullptr;
uintptr_t __cdecl Counted_beginthreadex(void* a, unsigned b, unsigned(__stdcall* c)(void*), void* d, unsigned e,
                                        unsigned* f) {
  ++g_objects;
  ++g_threads;
  return g__beginthreadex(a, b, c, d, e, f);
}

struct Wrapper {
  const char* name;
  void* counted;
  void** original;
};

#define BENCH_ENTRY(name) \
  { #name, reinterpret_cast < void*>(&Counted##name), reinterpret_cast < void**>(&g_##name) }

const Wrapper kWrappers[] = {
    BENCH_ENTRY(CreateEventA),
    BENCH_ENTRY(CreateEventW),
    BENCH_ENTRY(CreateEventExW),
    BENCH_ENTRY(CreateSemaphoreA),
    BENCH_ENTRY(CreateSemaphoreW),
    BENCH_ENTRY(CreateMutexW),
    BENCH_ENTRY(CreateWaitableTimerW),
    BENCH_ENTRY(CreateWaitableTimerExW),
    BENCH_ENTRY(CreateFileW),
    BENCH_ENTRY(CreateFileA),
    BENCH_ENTRY(CreateFileMappingW),
    BENCH_ENTRY(CreateFileMappingA),
    BENCH_ENTRY(OpenThread),
    BENCH_ENTRY(DuplicateHandle),
    BENCH_ENTRY(MapViewOfFile),
    BENCH_ENTRY(MapViewOfFileEx),
    BENCH_ENTRY(GetPrivateProfileStringA),
    BENCH_ENTRY(GetPrivateProfileStringW),
    BENCH_ENTRY(GetPrivateProfileSectionA),
    BENCH_ENTRY(GetPrivateProfileSectionNamesA),
    BENCH_ENTRY(GetPrivateProfileIntA),
    BENCH_ENTRY(WritePrivateProfileStringA),
    BENCH_ENTRY(WritePrivateProfileStringW),
    BENCH_ENTRY(CreateThread),
    BENCH_ENTRY(_beginthreadex),
};

const Wrapper* WrapperOf(const char* name) {
  for (const Wrapper& w : kWrappers) {
    if (std::strcmp(w.name, name) == 0) return &w;
  }
  return nullptr;
}

}  // namespace

int CountImportsOf(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return 0;
  int hooked = 0;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const Wrapper* wrapper = WrapperOf(reinterpret_cast<const char*>(byName->Name));
      if (wrapper == nullptr) continue;
      DWORD protection = 0;
      VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &protection);
      *wrapper->original = reinterpret_cast<void*>(addresses->u1.Function);
      addresses->u1.Function = reinterpret_cast<ULONG_PTR>(wrapper->counted);
      VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection, &protection);
      ++hooked;
    }
  }
  return hooked;
}

ImportCounts CountedImports() { return {g_objects.load(), g_threads.load(), g_views.load(), g_ini.load()}; }

}  // namespace bench
