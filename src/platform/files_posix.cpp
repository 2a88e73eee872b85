// The native build's files: GBK paths are taken as byte paths. The plug-in
// itself never runs natively; this serves the portable core and its tests.
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/codepage.h"

namespace tovrel {

std::string RunDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) path.resize(slash);
  return path;
}

void MakeDirectoryWide(const std::u16string& path) {
  std::string p = WideToGbk(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  mkdir(p.c_str(), 0777);
}

bool PathExistsOnDisk(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool SetHiddenAttributeOnly(const std::string&) { return false; }

}  // namespace tovrel
