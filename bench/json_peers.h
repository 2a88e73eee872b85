// What the JSON benchmarks time, for this library and its peers, and the
// tables they end with; shared by the native benchmark (bench_json.cpp, on
// Google Benchmark) and its Windows twin (bench_json_win32.cpp, timed by
// itself), so that both print the same tables.
//
// The peer is RapidJSON (header-only, built with the same compiler and the
// same flags as this library: in the Windows build, as the DLL is built);
// the native benchmark also has nlohmann/json.
//
// The closing tables give this library beside RapidJSON for each file and
// heap policy: speed as RapidJSON's time over this library's for the same
// document (higher is better, 1.0 is equal), and peak memory as this
// library's over RapidJSON's (lower is better), from the figures the run
// measured (JsonResults); then the peak of heap bytes per byte of input.
// The paired table times the two libraries in turns, one parse (or text)
// each, many times over (TOVREL_BENCH_PAIRS, 31 unless given), and gives the
// median of the ratios of the pairs: on a shared machine whose speed drifts
// while it runs, that is the steadier figure.
//
// Thread contract: one thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "heap_policy.h"
#include "json_corpus.h"

namespace tovrelbench {

enum class JsonLib { kTovrel, kTovrelWide, kRapidJson, kNlohmann };
const char* Name(JsonLib lib);
// The bytes of the input each library reads: GBK, UTF-16 or UTF-8.
std::size_t InputBytes(const JsonCorpus& c, JsonLib lib);
// "Parse/twitter/warm/tovrel", as the benchmarks are named.
std::string JsonBenchName(const char* op, const std::string& file, Heap heap, JsonLib lib);

// Keeps a value the compiler would otherwise drop as unused.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

// One parse of the file by the library: the document is made and destroyed.
// Whether it succeeded.
bool ParseOnce(const JsonCorpus& c, JsonLib lib);
// The memory of one parse (the document kept until it is counted).
Footprint MeasureParse(const JsonCorpus& c, JsonLib lib);

// A parsed document of the file, written again and again.
class JsonWriter {
 public:
  JsonWriter(const JsonCorpus& c, JsonLib lib);
  ~JsonWriter();
  // One text of the document; its length.
  std::size_t Once() const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
  JsonLib lib_;
};

// What the run measured, by benchmark name: the time per operation and, for
// the parse benchmarks, the memory counted.
struct JsonFigures {
  double time = 0;            // milliseconds
  double peak = 0, kept = 0;  // bytes
  double inputBytes = 0;
};
std::map<std::string, JsonFigures>& JsonResults();

// The closing tables (see the top of the file); the memory table lists the
// libraries measured.
void PrintJsonTables();
void PrintJsonPairedTable();

}  // namespace tovrelbench
