// The memory a parsed document takes in the 32-bit Windows build that the
// plug-in ships: for each standard benchmark file, Parse of its GBK version
// and ParseWide of its UTF-16 form, the peak of heap bytes in use while the
// document is made and the bytes it keeps, per byte of input, counted by the
// same counter as the native benchmarks (alloc_counter.h). A Windows console
// program, run under Wine by bench/run.sh --wine.
//
// The files are read from the shared corpus (TOVREL_CORPUS, or ../shared/corpus
// beside the source tree); a file that is absent is skipped with a message.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alloc_counter.h"
#include "json/json_document.h"

namespace {

// A Unix path of the source tree as Windows sees it under Wine (drive Z: is /).
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  return path;
}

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

std::u16string Utf16(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<wchar_t*>(out.data()),
                        n);
  }
  return out;
}

struct Parsed {
  tovrel::JsonDocument doc;
  bool ok;
};

void Report(const char* file, const char* how, std::size_t input, const tovrelbench::Footprint& f) {
  std::printf("%-14s %-20s %9zu B in  peak %9lld B (%5.2f/B)  kept %9lld B (%5.2f/B)\n", file, how, input,
              static_cast<long long>(f.peak), static_cast<double>(f.peak) / static_cast<double>(input),
              static_cast<long long>(f.kept), static_cast<double>(f.kept) / static_cast<double>(input));
}

}  // namespace

int main() {
  const char* env = std::getenv("TOVREL_CORPUS");
  const std::string root = WindowsPath(env ? env : std::string(TOVREL_SOURCE_DIR) + "/../shared/corpus") + "/bench/";
  std::printf("Heap bytes of a parse in the 32-bit Windows build, per byte of input\n");
  for (const std::string file : {"twitter", "citm_catalog", "canada"}) {
    const std::string utf8 = ReadFile(root + file + ".json");
    const std::string gbk = ReadFile(root + file + (file == "canada" ? ".json" : ".gbk.json"));
    if (utf8.empty() || gbk.empty()) {
      std::printf("%-14s corpus file not found under %s\n", file.c_str(), root.c_str());
      continue;
    }
    const std::u16string wide = Utf16(utf8);
    const auto parse = [&] {
      Parsed p;
      p.ok = p.doc.Parse(gbk);
      return p;
    };
    const auto parseWide = [&] {
      Parsed p;
      p.ok = p.doc.ParseWide(wide);
      return p;
    };
    Report(file.c_str(), "Parse (GBK)", gbk.size(), tovrelbench::Measure(parse));
    Report(file.c_str(), "ParseWide (UTF-16)", wide.size() * 2, tovrelbench::Measure(parseWide));
  }
  return 0;
}
