// The native build's files: GBK paths are taken as byte paths. The plug-in
// itself never runs natively; this serves the portable core and its tests.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/codepage.h"

namespace tovrel {
namespace {

// The plug-in's paths are Windows paths: here their backslashes are slashes.
std::string NativePath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

// The link text is not zero-terminated, so the string is built from the returned length.
// "/opt/app/run" gives "/opt/app", with no trailing slash.
std::string RunDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) path.resize(slash);
  return path;
}

void MakeDirectoryWide(const std::u16string& path) { mkdir(NativePath(WideToGbk(path)).c_str(), 0777); }

bool PathExistsOnDisk(const std::string& path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> ListFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  const std::string path = NativePath(folder);
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = readdir(directory)) {
    struct stat st;
    if (stat((path + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(entry->d_name);
  }
  closedir(directory);
  return names;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::string target = NativePath(path);
  const std::string temporary = target + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<size_t>(n));
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), target.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

bool SetHiddenAttributeOnly(const std::string&) { return false; }

AppendFile::~AppendFile() {
  EndBatch();
  if (fd_ >= 0) close(fd_);
}

AppendFile::AppendFile(AppendFile&& other) noexcept {
  other.EndBatch();
  fd_ = other.fd_;
  other.fd_ = -1;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    EndBatch();
    other.EndBatch();
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

AppendFile::Created AppendFile::CreateNew(const std::string& path) {
  EndBatch();
  if (fd_ >= 0) close(fd_);
  fd_ = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ >= 0) return Created::kCreated;
  return errno == EEXIST ? Created::kExists : Created::kFailed;
}

bool AppendFile::IsOpen() const noexcept { return fd_ >= 0; }

bool AppendFile::WriteNow(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace tovrel
