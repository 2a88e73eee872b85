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
// At the end come the tables of json_peers.h: this library beside RapidJSON
// from the figures of the benchmarks above (medians with
// --benchmark_repetitions=5), and measured in pairs. The Windows build has a
// twin of this program (bench_json_win32.cpp) that prints the same tables.
//
// The files are read from the shared corpus (json_corpus.h); a file that is
// absent is skipped with a message.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "heap_policy.h"
#include "json/json_document.h"
#include "json_corpus.h"
#include "json_peers.h"

namespace {

using namespace tovrelbench;

void ParseBench(benchmark::State& state, std::string name, std::string file, Heap heap, JsonLib lib) {
  const JsonCorpus& c = JsonCorpusOf(file);
  if (!c.present()) {
    state.SkipWithError((file + ": corpus file not found under " + JsonCorpusFolder()).c_str());
    return;
  }
  UseHeap(heap);
  const double input = static_cast<double>(InputBytes(c, lib));
  // The memory of one parse, counted before the timed ones.
  const Footprint footprint = MeasureParse(c, lib);
  JsonFigures& figures = JsonResults()[name];
  figures.peak = static_cast<double>(footprint.peak);
  figures.kept = static_cast<double>(footprint.kept);
  figures.inputBytes = input;
  state.counters["peak/B"] = figures.peak / input;
  state.counters["kept/B"] = figures.kept / input;
  for (auto _ : state) benchmark::DoNotOptimize(ParseOnce(c, lib));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
}

void SerializeBench(benchmark::State& state, std::string name, std::string file, Heap heap, JsonLib lib) {
  const JsonCorpus& c = JsonCorpusOf(file);
  if (!c.present()) {
    state.SkipWithError((file + ": corpus file not found under " + JsonCorpusFolder()).c_str());
    return;
  }
  UseHeap(heap);
  const double input = static_cast<double>(InputBytes(c, lib));
  const JsonWriter writer(c, lib);
  for (auto _ : state) benchmark::DoNotOptimize(writer.Once());
  JsonResults()[name].inputBytes = input;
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
      JsonResults()[run.run_name.function_name].time =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void RegisterAll() {
  for (const Heap heap : {Heap::kWarm, Heap::kCold}) {
    for (const std::string file : kJsonFiles) {
      for (const JsonLib lib : {JsonLib::kTovrel, JsonLib::kTovrelWide, JsonLib::kRapidJson, JsonLib::kNlohmann}) {
        const std::string name = JsonBenchName("Parse", file, heap, lib);
        benchmark::RegisterBenchmark(name.c_str(), ParseBench, name, file, heap, lib)->Unit(benchmark::kMillisecond);
      }
      for (const JsonLib lib : {JsonLib::kTovrel, JsonLib::kTovrelWide, JsonLib::kRapidJson, JsonLib::kNlohmann}) {
        const std::string name = JsonBenchName("Serialize", file, heap, lib);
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
  PrintJsonTables();
  PrintJsonPairedTable();
  benchmark::Shutdown();
  return 0;
}
