#include "json_corpus.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace tovrelbench {
namespace {

std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// UTF-8 to UTF-16 (the files are valid UTF-8).
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    unsigned cp;
    if (c < 0x80) {
      cp = c, i += 1;
    } else if (c < 0xE0) {
      cp = (c & 0x1F) << 6 | (s[i + 1] & 0x3F), i += 2;
    } else if (c < 0xF0) {
      cp = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F), i += 3;
    } else {
      cp = (c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F), i += 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace

std::string JsonCorpusFolder() {
  const char* env = std::getenv("TOVREL_CORPUS");
  std::string root = env && *env ? env : std::string(TOVREL_SOURCE_DIR) + "/../shared/corpus";
#if defined(_WIN32)
  if (!root.empty() && root[0] == '/') root = "Z:" + root;
#endif
  return root + "/bench/";
}

const JsonCorpus& JsonCorpusOf(const std::string& file) {
  static std::map<std::string, JsonCorpus> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return it->second;
  JsonCorpus c;
  const std::string folder = JsonCorpusFolder();
  c.utf8 = ReadFile(folder + file + ".json");
  c.gbk = ReadFile(folder + file + (file == "canada" ? ".json" : ".gbk.json"));
  c.wide = Utf16(c.utf8);
  return cache.emplace(file, std::move(c)).first->second;
}

}  // namespace tovrelbench
