#include "platform/files.h"

#include <windows.h>

#include <vector>

#include "platform/codepage.h"

namespace tovrel {
namespace {

std::wstring Wide(const std::string& gbk) {
  const std::u16string w = GbkToWide(gbk);
  return std::wstring(w.begin(), w.end());
}

}  // namespace

// A null module means the host's executable, not the DLL. A result equal to the buffer size means
// the path was cut, so the buffer doubles from 260 until the path fits; the last try is with 33280
// characters.
std::string RunDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::u16string path(buffer.begin(), buffer.begin() + n);
      const size_t slash = path.find_last_of(u'\\');
      if (slash != std::u16string::npos) path.resize(slash);
      return WideToGbk(path);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> ListFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::wstring name = found.cFileName;
    names.push_back(WideToGbk(std::u16string(name.begin(), name.end())));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

void MakeDirectoryWide(const std::u16string& path) {
  std::wstring p(path.begin(), path.end());
  CreateDirectoryW(p.c_str(), nullptr);
}

bool PathExistsOnDisk(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Sharing read, write and delete lets the file be read while others have it open, for instance
  // for appending.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0) content.append(chunk, got);
  CloseHandle(file);
  // A read error discards what was collected, so a caller does not get a partial file as if it
  // were whole.
  if (!ok) return std::nullopt;
  return content;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::wstring target = Wide(path);
  const std::wstring temporary = target + L".tmp";
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    ok = WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
    bytes.remove_prefix(ok ? written : 0);
  }
  ok = ok && FlushFileBuffers(file);
  CloseHandle(file);
  if (ok && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileW(temporary.c_str());
  return false;
}

bool SetHiddenAttributeOnly(const std::string& path) {
  // This replaces the attribute set instead of adding to it: a read-only mark, for example, is
  // lost.
  return SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN) != 0;
}

AppendFile::~AppendFile() {
  EndBatch();
  if (handle_ != nullptr) CloseHandle(handle_);
}

AppendFile::AppendFile(AppendFile&& other) noexcept {
  other.EndBatch();
  handle_ = other.handle_;
  other.handle_ = nullptr;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    EndBatch();
    other.EndBatch();
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

AppendFile::Created AppendFile::CreateNew(const std::string& path) {
  EndBatch();
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::kExists : Created::kFailed;
  }
  handle_ = file;
  return Created::kCreated;
}

bool AppendFile::IsOpen() const noexcept { return handle_ != nullptr; }

bool AppendFile::WriteNow(std::string_view bytes) {
  if (handle_ == nullptr) return false;
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace tovrel
