// Shared helpers of the Windows tests: where the build put the DLL and the
// substitute host, scratch folders, small file utilities, and a way to watch
// a module's calls of a system function.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

// A path given by the test run in an environment variable (a Unix path of the
// build tree), as a Windows path under Wine (Z:\...). Empty when unset.
std::wstring PathFromEnvironment(const char* variable);

std::wstring DllPath();   // TOVREL_DLL: the Tovrel.dll under test
std::wstring HostPath();  // TOVREL_HOST: the substitute host

// The folder of the running test program (the "run directory" of a plug-in
// that this program loads), without a trailing backslash.
std::wstring ExeDirectory();

// Deletes a folder and everything in it; a missing folder is fine.
void RemoveTree(const std::wstring& path);

bool Exists(const std::wstring& path);
// A file's bytes; empty when it cannot be read.
std::string FileText(const std::wstring& path);
bool IsDirectory(const std::wstring& path);

// Conversions for test texts written as UTF-8 literals.
std::string Gbk(const std::wstring& wide);
std::wstring Wide(const std::string& gbk);

// Points `module`'s import of `function` from `dll` (matched without regard
// to case) at `replacement`, so that the module's calls of it go there; the
// address it had, to call on or to put back, or null when the module imports
// no such function by name.
void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace testsupport
