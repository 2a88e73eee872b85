// Files, folders and the host program's location.
//
// Paths are GBK texts (the ANSI code page of the host's users) unless the name
// says otherwise; wide paths are UTF-16. Thread-safe: no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// The directory of the executable file of the running process, without a
// trailing backslash (the full main-module file name up to its last backslash).
std::string RunDirectory();

// Creates one directory; failures (it exists, no rights, bad name) are ignored.
void MakeDirectoryWide(const std::u16string& path);

// True when something exists at the path.
bool PathExistsOnDisk(const std::string& path);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The names of the files (not folders) in a folder, in no particular order;
// none when the folder is missing or cannot be read.
std::vector<std::string> ListFilesIn(const std::string& folder);

// Writes a whole file in one step that cannot leave half of it: the bytes go
// to path + ".tmp", which is flushed to the disk and then renamed over path.
// A reader sees the old file or the new one, never a part; after a crash at
// most the ".tmp" is left. False when any step failed (path is then as it
// was).
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Sets the file's attributes to exactly "hidden", replacing the others.
bool SetHiddenAttributeOnly(const std::string& path);

// A file made new and then written to by appending, piece by piece: each
// Append is one write of the whole piece at the end of the file, passed to
// the system at once (no buffer in the process), so a piece written survives
// a crash of the process. Others may read the file meanwhile. Move-only;
// closes the file when it goes.
class AppendFile {
 public:
  enum class Created { kCreated, kExists, kFailed };

  AppendFile() noexcept = default;
  ~AppendFile();
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Creates the file at path, only when nothing exists there yet (so two
  // writers never share a name). kExists when something does.
  Created CreateNew(const std::string& path);
  bool IsOpen() const noexcept;
  // True when every byte was written.
  bool Append(std::string_view bytes);

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace tovrel
