// Files, folders and the host program's location.
//
// Paths are GBK texts (the ANSI code page of the host's users) unless the name
// says otherwise; wide paths are UTF-16. Thread-safe: no shared state.
#pragma once

#include <cstdint>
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

// A file made new and then written to by appending, piece by piece. Append
// writes the whole piece at the end of the file at once (no buffer in the
// process), so a piece written survives a crash of the process.
// AppendBatched keeps the piece in the process instead and writes what is
// kept in one write at the latest kBatchMilliseconds after the first piece
// kept since the last write (a thread of the file's own does it when nothing
// else does), at Flush, before an Append, and when the file closes: a crash
// of the process loses at most the pieces of that last interval. Others may
// read the file meanwhile. Move-only (what the moved file kept is written
// first); closes the file when it goes.
//
// Thread-safe for the batched part (the flushing thread writes beside the
// caller); the caller serialises its own calls.
class AppendFile {
 public:
  enum class Created { kCreated, kExists, kFailed };
  static constexpr std::uint32_t kBatchMilliseconds = 100;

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
  // True when every byte was written, and every kept byte before it.
  bool Append(std::string_view bytes);
  // Keeps the piece to write it with the others of its interval. False when
  // the file is not open or a write of kept pieces has failed (they are lost).
  bool AppendBatched(std::string_view bytes);
  // Writes what is kept now. True when every kept byte so far was written.
  bool Flush();

 private:
  struct Batch;
  static void FlushLoop(void* batch);
  // The system's write of the whole piece at the end of the file.
  bool WriteNow(std::string_view bytes);
  // Writes what is kept and ends the flushing thread.
  void EndBatch() noexcept;

  Batch* batch_ = nullptr;  // owned; made by the first AppendBatched
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace tovrel
