// JSON document benchmarks, side by side with two peer libraries in one run:
// parse and serialize the standard benchmark files (this library on the GBK
// versions through Parse/ToText and on UTF-16 through ParseWide/ToTextWide;
// the peers on the UTF-8 originals), and the host API table's lookup
// (GetInteger of a member name on a 25-member object).
//
// Every file runs under both heap policies (see UseHeap): warm, where freed
// memory stays with the process as in a long-running program, and cold,
// where every free goes back to the system, so that each parse pays for
// fresh pages as a program's first parse does. Each parse benchmark also
// counts, once, the peak of heap bytes in use while the document is made and
// the bytes it keeps, with the same counter for every library (see
// alloc_counter.h), per byte of that library's input.
//
// At the end two tables give this library beside RapidJSON for each file and
// policy: speed as RapidJSON's time over this library's for the same
// document (higher is better, 1.0 is equal), and peak memory as this
// library's over RapidJSON's (lower is better). The first takes the figures
// of the benchmarks above (medians with --benchmark_repetitions=5). The
// second times the two libraries in turns, one parse (or text) each, many
// times over (TOVREL_BENCH_PAIRS, 31 unless given), and gives the median of
// the ratios of the pairs: on a shared machine whose speed drifts while it
// runs, that is the steadier figure.
//
// The files are read from the shared corpus (TOVREL_CORPUS, or ../shared/corpus
// beside the source tree); a file that is absent is skipped with a message.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "json/json_document.h"
#include "platform/clock.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const char* const kFiles[] = {"twitter", "citm_catalog", "canada"};

enum class Heap { kWarm, kCold };
const char* Name(Heap heap) { return heap == Heap::kWarm ? "warm" : "cold"; }

// The C library's allocator adapts the size from which it maps memory of its
// own, and the amount of freed memory it keeps, to the largest blocks freed
// so far. Left adaptive, each figure would depend on the benchmarks that ran
// before it. Fixed values make every figure independent of the order: warm
// keeps freed memory in the process (as a long-running program does after
// its first large free), cold gives every free back at once.
void UseHeap(Heap heap) {
#if defined(__GLIBC__)
  const bool cold = heap == Heap::kCold;
  mallopt(M_MMAP_THRESHOLD, cold ? 128 * 1024 : 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, cold ? 128 * 1024 : 1024 * 1024 * 1024);
  if (cold) malloc_trim(0);
#endif
}

std::string CorpusFile(const std::string& name) {
  const char* env = std::getenv("TOVREL_CORPUS");
  const std::string root = env ? env : std::string(TOVREL_SOURCE_DIR) + "/../shared/corpus";
  std::ifstream in(root + "/bench/" + name, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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

struct Corpus {
  std::string gbk;      // input of Parse
  std::string utf8;     // input of the peers
  std::u16string wide;  // input of ParseWide
};

const Corpus& Get(const std::string& file) {
  static std::map<std::string, Corpus> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return it->second;
  Corpus c;
  c.utf8 = CorpusFile(file + ".json");
  c.gbk = CorpusFile(file + (file == "canada" ? ".json" : ".gbk.json"));
  c.wide = Utf16(c.utf8);
  return cache.emplace(file, std::move(c)).first->second;
}

// What the run measured, by benchmark name: the time per iteration (kept by
// the reporter) and, for the parse benchmarks, the memory counted.
struct Figures {
  double time = 0;            // milliseconds
  double peak = 0, kept = 0;  // bytes
  double inputBytes = 0;
};
std::map<std::string, Figures>& Results() {
  static std::map<std::string, Figures> results;
  return results;
}

// The libraries and their inputs.
enum class Lib { kTovrel, kTovrelWide, kRapidJson, kNlohmann };
const char* Name(Lib lib) {
  switch (lib) {
    case Lib::kTovrel: return "tovrel";
    case Lib::kTovrelWide: return "tovrel-wide";
    case Lib::kRapidJson: return "rapidjson";
    case Lib::kNlohmann: return "nlohmann";
  }
  return "";
}

std::size_t InputBytes(const Corpus& c, Lib lib) {
  switch (lib) {
    case Lib::kTovrel: return c.gbk.size();
    case Lib::kTovrelWide: return c.wide.size() * 2;
    default: return c.utf8.size();
  }
}

std::string BenchName(const char* op, const std::string& file, Heap heap, Lib lib) {
  return std::string(op) + "/" + file + "/" + Name(heap) + "/" + Name(lib);
}

// One parse of each library, as a value that owns the document.
struct TovrelParsed {
  tovrel::JsonDocument doc;
  bool ok;
};
TovrelParsed ParseTovrel(const Corpus& c, Lib lib) {
  TovrelParsed out;
  out.ok = lib == Lib::kTovrel ? out.doc.Parse(c.gbk) : out.doc.ParseWide(c.wide);
  return out;
}

void ParseBench(benchmark::State& state, std::string name, std::string file, Heap heap, Lib lib) {
  const Corpus& c = Get(file);
  if (c.utf8.empty() || c.gbk.empty()) {
    state.SkipWithError((file + ": corpus file not found").c_str());
    return;
  }
  UseHeap(heap);
  const double input = static_cast<double>(InputBytes(c, lib));
  // The memory of one parse, counted before the timed ones.
  tovrelbench::Footprint footprint;
  switch (lib) {
    case Lib::kTovrel:
    case Lib::kTovrelWide: footprint = tovrelbench::Measure([&] { return ParseTovrel(c, lib); }); break;
    case Lib::kRapidJson:
      footprint = tovrelbench::Measure([&] {
        auto doc = std::make_unique<rapidjson::Document>();
        doc->Parse(c.utf8.c_str(), c.utf8.size());
        return doc;
      });
      break;
    case Lib::kNlohmann: footprint = tovrelbench::Measure([&] { return nlohmann::json::parse(c.utf8); }); break;
  }
  Figures& figures = Results()[name];
  figures.peak = static_cast<double>(footprint.peak);
  figures.kept = static_cast<double>(footprint.kept);
  figures.inputBytes = input;
  state.counters["peak/B"] = figures.peak / input;
  state.counters["kept/B"] = figures.kept / input;

  for (auto _ : state) {
    switch (lib) {
      case Lib::kTovrel:
      case Lib::kTovrelWide: benchmark::DoNotOptimize(ParseTovrel(c, lib).ok); break;
      case Lib::kRapidJson: {
        rapidjson::Document doc;
        doc.Parse(c.utf8.c_str(), c.utf8.size());
        benchmark::DoNotOptimize(doc.HasParseError());
        break;
      }
      case Lib::kNlohmann: benchmark::DoNotOptimize(nlohmann::json::parse(c.utf8)); break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
}

void SerializeBench(benchmark::State& state, std::string name, std::string file, Heap heap, Lib lib) {
  const Corpus& c = Get(file);
  if (c.utf8.empty() || c.gbk.empty()) {
    state.SkipWithError((file + ": corpus file not found").c_str());
    return;
  }
  UseHeap(heap);
  const double input = static_cast<double>(InputBytes(c, lib));
  switch (lib) {
    case Lib::kTovrel:
    case Lib::kTovrelWide: {
      const TovrelParsed parsed = ParseTovrel(c, lib);
      if (lib == Lib::kTovrel) {
        for (auto _ : state) benchmark::DoNotOptimize(parsed.doc.ToText());
      } else {
        for (auto _ : state) benchmark::DoNotOptimize(parsed.doc.ToTextWide());
      }
      break;
    }
    case Lib::kRapidJson: {
      rapidjson::Document doc;
      doc.Parse(c.utf8.c_str(), c.utf8.size());
      for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
      }
      break;
    }
    case Lib::kNlohmann: {
      const nlohmann::json doc = nlohmann::json::parse(c.utf8);
      for (auto _ : state) benchmark::DoNotOptimize(doc.dump());
      break;
    }
  }
  Results()[name].inputBytes = input;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
}

// The host API table: 25 members named as host functions, addresses as values.
void ApiTableGetInteger(benchmark::State& state) {
  static const char* const kNames[] = {
      "发送群消息",       "发送群markdown", "取缓存全部群",   "输出日志",   "发送好友消息",
      "发送好友markdown", "取群成员列表",   "取好友列表",     "撤回消息",   "上传图片",
      "取图片下载地址",   "发送频道消息",   "取插件数据目录", "取框架版本", "取机器人账号",
      "置群名片",         "禁言群成员",     "解除禁言",       "退出群",     "取群信息",
      "发送语音",         "取昵称",         "发送图片消息",   "回复消息",   "取当前时间"};
  UseHeap(Heap::kWarm);
  std::string table = "{";
  for (int i = 0; i < 25; ++i) {
    if (i) table += ",";
    table += std::string("\"") + kNames[i] + "\":" + std::to_string(268435456 + i * 4096);
  }
  table += "}";
  tovrel::JsonDocument doc;
  doc.Load(table);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.GetInteger(kNames[i]));
    i = (i + 1) % 25;
  }
}

// The console report, which also keeps each benchmark's time for the table:
// the median of repeated runs, or the one run.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      // In milliseconds whatever the unit.
      Results()[run.run_name.function_name].time =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

const Figures* Find(const char* op, const std::string& file, Heap heap, Lib lib) {
  const auto it = Results().find(BenchName(op, file, heap, lib));
  return it == Results().end() || it->second.time <= 0 ? nullptr : &it->second;
}

// The closing tables (see the top of the file).
void PrintTables() {
  std::printf(
      "\nThis library beside RapidJSON, measured in this run. Speed: RapidJSON's time over this\n"
      "library's for the same document (higher is better, 1.0 is equal). Memory: this library's\n"
      "peak of heap bytes while parsing over RapidJSON's (lower is better).\n\n");
  std::printf("%-28s", "");
  for (const char* file : kFiles) std::printf("%14s", file);
  std::printf("\n");
  struct Row {
    const char* label;
    const char* op;
    Lib lib;
    bool memory;
  };
  const Row rows[] = {
      {"Parse (GBK)", "Parse", Lib::kTovrel, false},
      {"ParseWide (UTF-16)", "Parse", Lib::kTovrelWide, false},
      {"ToText (GBK)", "Serialize", Lib::kTovrel, false},
      {"ToTextWide (UTF-16)", "Serialize", Lib::kTovrelWide, false},
      {"Peak memory, Parse", "Parse", Lib::kTovrel, true},
      {"Peak memory, ParseWide", "Parse", Lib::kTovrelWide, true},
  };
  for (const Heap heap : {Heap::kWarm, Heap::kCold}) {
    for (const Row& row : rows) {
      std::printf("%-28s", (std::string(row.label) + ", " + Name(heap)).c_str());
      for (const char* file : kFiles) {
        const Figures* ours = Find(row.op, file, heap, row.lib);
        const Figures* peer = Find(row.op, file, heap, Lib::kRapidJson);
        if (!ours || !peer || (row.memory && peer->peak <= 0)) {
          std::printf("%14s", "-");
        } else {
          std::printf("%14.2f", row.memory ? ours->peak / peer->peak : peer->time / ours->time);
        }
      }
      std::printf("\n");
    }
  }
  std::printf(
      "\nPeak heap bytes while parsing, per byte of each library's input (the bytes the document\n"
      "keeps in parentheses; GBK for tovrel, UTF-16 for tovrel-wide, UTF-8 for the peers):\n\n");
  std::printf("%-28s", "");
  for (const char* file : kFiles) std::printf("%18s", file);
  std::printf("\n");
  for (const Lib lib : {Lib::kTovrel, Lib::kTovrelWide, Lib::kRapidJson, Lib::kNlohmann}) {
    std::printf("%-28s", Name(lib));
    for (const char* file : kFiles) {
      const Figures* f = Find("Parse", file, Heap::kWarm, lib);
      char cell[64] = "-";
      if (f) std::snprintf(cell, sizeof cell, "%.2f (%.2f)", f->peak / f->inputBytes, f->kept / f->inputBytes);
      std::printf("%18s", cell);
    }
    std::printf("\n");
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Microseconds that one run of body takes.
template <typename Body>
double Micros(Body&& body) {
  const std::int64_t start = tovrel::MonotonicMicroseconds();
  body();
  return static_cast<double>(tovrel::MonotonicMicroseconds() - start);
}

// The table measured in pairs (see the top of the file).
void PrintPairedTable() {
  const char* env = std::getenv("TOVREL_BENCH_PAIRS");
  const int pairs = env && std::atoi(env) > 0 ? std::atoi(env) : 31;
  std::printf(
      "\nThe same, measured in pairs: the two libraries in turns on one document, %d times; the median of\n"
      "the ratios.\n\n",
      pairs);
  std::printf("%-28s", "");
  for (const char* file : kFiles) std::printf("%14s", file);
  std::printf("\n");
  const char* const labels[] = {"Parse (GBK)", "ParseWide (UTF-16)", "ToText (GBK)", "ToTextWide (UTF-16)"};
  for (const Heap heap : {Heap::kWarm, Heap::kCold}) {
    UseHeap(heap);
    double ratio[4][3] = {};
    for (int f = 0; f < 3; ++f) {
      const Corpus& c = Get(kFiles[f]);
      if (c.utf8.empty() || c.gbk.empty()) continue;
      const TovrelParsed gbk = ParseTovrel(c, Lib::kTovrel);
      const TovrelParsed wide = ParseTovrel(c, Lib::kTovrelWide);
      rapidjson::Document peer;
      peer.Parse(c.utf8.c_str(), c.utf8.size());
      std::vector<double> r[4];
      for (int k = 0; k < pairs; ++k) {
        const double parse = Micros([&] {
          rapidjson::Document doc;
          doc.Parse(c.utf8.c_str(), c.utf8.size());
          benchmark::DoNotOptimize(doc.HasParseError());
        });
        r[0].push_back(parse / Micros([&] { benchmark::DoNotOptimize(ParseTovrel(c, Lib::kTovrel).ok); }));
        r[1].push_back(parse / Micros([&] { benchmark::DoNotOptimize(ParseTovrel(c, Lib::kTovrelWide).ok); }));
        const double write = Micros([&] {
          rapidjson::StringBuffer buffer;
          rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
          peer.Accept(writer);
          benchmark::DoNotOptimize(buffer.GetString());
        });
        r[2].push_back(write / Micros([&] { benchmark::DoNotOptimize(gbk.doc.ToText()); }));
        r[3].push_back(write / Micros([&] { benchmark::DoNotOptimize(wide.doc.ToTextWide()); }));
      }
      for (int row = 0; row < 4; ++row) ratio[row][f] = Median(r[row]);
    }
    for (int row = 0; row < 4; ++row) {
      std::printf("%-28s", (std::string(labels[row]) + ", " + Name(heap)).c_str());
      for (int f = 0; f < 3; ++f) std::printf("%14.2f", ratio[row][f]);
      std::printf("\n");
    }
  }
}

void RegisterAll() {
  for (const Heap heap : {Heap::kWarm, Heap::kCold}) {
    for (const std::string file : kFiles) {
      for (const Lib lib : {Lib::kTovrel, Lib::kTovrelWide, Lib::kRapidJson, Lib::kNlohmann}) {
        const std::string name = BenchName("Parse", file, heap, lib);
        benchmark::RegisterBenchmark(name.c_str(), ParseBench, name, file, heap, lib)->Unit(benchmark::kMillisecond);
      }
      for (const Lib lib : {Lib::kTovrel, Lib::kTovrelWide, Lib::kRapidJson, Lib::kNlohmann}) {
        const std::string name = BenchName("Serialize", file, heap, lib);
        benchmark::RegisterBenchmark(name.c_str(), SerializeBench, name, file, heap, lib)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::RegisterBenchmark("ApiTableGetInteger", ApiTableGetInteger);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTables();
  PrintPairedTable();
  benchmark::Shutdown();
  return 0;
}
