#include "json_corpus.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/codepage.h"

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
  c.wide = tovrel::Utf8ToWide(c.utf8).value_or(std::u16string());  // the files are UTF-8
  return cache.emplace(file, std::move(c)).first->second;
}

}  // namespace tovrelbench
