// The JSON benchmark of the build that ships: this library as the 32-bit
// Windows DLL is built (i686), beside RapidJSON built by the same compiler
// with the same flags, in one Windows console program run under Wine by
// bench/run.sh --wine. The twin of bench_json.cpp (Google Benchmark is not
// built for mingw here): each operation is timed by this program itself, in
// batches of at least a fifth of a second, and its figure is the median of
// five batches; then the same tables (json_peers.h), the memory figures
// among them.
//
//   bench_json.exe [--quick] [--no-vector]
//
// --quick makes a short smoke pass; --no-vector forces the library's
// sixteen-byte paths off, as on a processor without SSE2.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "heap_policy.h"
#include "json/vector_unit.h"
#include "json_corpus.h"
#include "json_peers.h"
#include "platform/clock.h"

namespace {

using namespace tovrelbench;

// Milliseconds per run of op: the median of batches, each as many runs as
// fill minMicros.
template <typename Op>
double MillisPerRun(Op&& op, double minMicros, int batches) {
  std::vector<double> per;
  for (int b = 0; b < batches; ++b) {
    long runs = 0;
    const std::int64_t start = tovrel::MonotonicMicroseconds();
    std::int64_t now = start;
    do {
      op();
      ++runs;
      now = tovrel::MonotonicMicroseconds();
    } while (static_cast<double>(now - start) < minMicros);
    per.push_back(static_cast<double>(now - start) / 1000.0 / static_cast<double>(runs));
  }
  std::sort(per.begin(), per.end());
  return per[per.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--no-vector") == 0) tovrel::detail::ForceVectorUnitOff(true);
  }
  std::printf("JSON in the 32-bit Windows build, beside RapidJSON built alike; the vector unit %s\n",
              tovrel::detail::VectorUnitInUse() ? "in use (SSE2)" : "not in use");
  const double minMicros = quick ? 10000 : 200000;
  const int batches = quick ? 1 : 5;
  const JsonLib libs[] = {JsonLib::kTovrel, JsonLib::kTovrelWide, JsonLib::kRapidJson};
  for (const Heap heap : {Heap::kWarm, Heap::kCold}) {
    UseHeap(heap);
    for (const char* file : kJsonFiles) {
      const JsonCorpus& c = JsonCorpusOf(file);
      if (!c.present()) {
        std::printf("%s: corpus file not found under %s\n", file, JsonCorpusFolder().c_str());
        continue;
      }
      for (const JsonLib lib : libs) {
        const std::string name = JsonBenchName("Parse", file, heap, lib);
        JsonFigures& f = JsonResults()[name];
        const Footprint footprint = MeasureParse(c, lib);
        f.peak = static_cast<double>(footprint.peak);
        f.kept = static_cast<double>(footprint.kept);
        f.inputBytes = static_cast<double>(InputBytes(c, lib));
        f.time = MillisPerRun([&] { Keep(ParseOnce(c, lib)); }, minMicros, batches);
        std::printf("%-40s %9.3f ms  peak/B=%.2f kept/B=%.2f\n", name.c_str(), f.time, f.peak / f.inputBytes,
                    f.kept / f.inputBytes);
      }
      for (const JsonLib lib : libs) {
        const std::string name = JsonBenchName("Serialize", file, heap, lib);
        JsonFigures& f = JsonResults()[name];
        const JsonWriter writer(c, lib);
        f.inputBytes = static_cast<double>(InputBytes(c, lib));
        f.time = MillisPerRun([&] { Keep(writer.Once()); }, minMicros, batches);
        std::printf("%-40s %9.3f ms\n", name.c_str(), f.time);
      }
    }
  }
  PrintJsonTables();
  PrintJsonPairedTable();
  return 0;
}
