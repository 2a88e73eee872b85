/*
 * Walks the path once with a growing prefix and records it at each level, so parents are requested
 * before their children.
 */
#include "plugin/ensure_folder.h"

#include "platform/codepage.h"
#include "platform/files.h"

namespace tovrel {

std::vector<std::u16string> EnsureFolderRequests(const std::string& path) {
  const std::u16string wide = GbkToWide(path);
  std::vector<std::u16string> requests;
  // With its terminator the text must be at least 4 code units long.
  if (wide.size() + 1 < 4) return requests;

  std::u16string work;
  work.reserve(wide.size() + 1);
  int level = 0;
  for (size_t i = 0; i <= wide.size(); ++i) {
    if (i == wide.size()) {
      requests.push_back(work);
      break;
    }
    char16_t unit = wide[i];
    if (unit == u'/') unit = u'\\';
    if (unit == u'\\') {
      // For "C:\a/b\" the first backslash only raises the level; the later ones record "C:\a" and
      // "C:\a\b", and the end records "C:\a\b\".
      if (level > 0) requests.push_back(work);
      ++level;
    }
    work.push_back(unit);
  }
  return requests;
}

void EnsureFolder(const std::string& path) {
  for (const std::u16string& directory : EnsureFolderRequests(path)) MakeDirectoryWide(directory);
}

}  // namespace tovrel
