/*
 * Turns build paths from the environment into Windows paths, clears scratch folders and converts
 * text between UTF-16 and code page 936. The helpers share no state and can be called in any
 * order. A failed system call shows as an empty string, false or a leftover file.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <vector>

namespace testsupport {

std::wstring PathFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return {};
  std::string path(value);
  std::wstring out;
  // An absolute Unix path gets Wine's Z: drive, so /build/a.dll becomes Z:\build\a.dll; a relative
  // path only has its slashes turned.
  if (path[0] == '/') out = L"Z:";
  for (char c : path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

std::wstring DllPath() { return PathFromEnvironment("TOVREL_DLL"); }
std::wstring HostPath() { return PathFromEnvironment("TOVREL_HOST"); }

std::wstring ExeDirectory() {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring path(buffer.data(), n);
  return path.substr(0, path.find_last_of(L'\\'));
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Following ".." would send the recursion up into the parent folder.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      // Windows refuses to delete read-only files and folders, so the attribute is cleared first.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Gbk(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call only measures and the second fills the buffer; the explicit length keeps a
  // terminator out of the count.
  const int n = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& gbk) {
  if (gbk.empty()) return {};
  const int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
  return out;
}

}  // namespace testsupport
