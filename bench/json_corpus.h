// The standard JSON benchmark files as each library reads them: the GBK
// version (Parse, ToText), its UTF-16 form (ParseWide, ToTextWide) and the
// UTF-8 original (the peers). Read from the shared corpus: TOVREL_CORPUS, or
// ../shared/corpus beside the source tree (as a Windows program under Wine
// sees it: drive Z: is /).
//
// Thread contract: call from one thread (the files are read once and kept).
#pragma once

#include <string>

namespace tovrelbench {

inline constexpr const char* kJsonFiles[] = {"twitter", "citm_catalog", "canada"};
inline constexpr int kJsonFileCount = 3;

struct JsonCorpus {
  std::string gbk;      // input of Parse
  std::string utf8;     // input of the peers
  std::u16string wide;  // input of ParseWide
  bool present() const { return !gbk.empty() && !utf8.empty(); }
};

// The folder the files are read from (bench/ under the corpus root).
std::string JsonCorpusFolder();
// The file's three forms; empty ones when it is absent.
const JsonCorpus& JsonCorpusOf(const std::string& file);

}  // namespace tovrelbench
