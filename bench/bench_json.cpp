// JSON document benchmarks, side by side with two peer libraries in one run:
// parse and serialize the standard benchmark files (this library on the GBK
// versions through Parse/ToText and on UTF-16 through ParseWide/ToTextWide;
// the peers on the UTF-8 originals), in bytes of input per second, and the
// host API table's lookup (GetInteger of a member name on a 25-member object).
//
// The files are read from the shared corpus (TOVREL_CORPUS, or ../shared/corpus
// beside the source tree); a file that is absent is skipped with a message.
//
// The heap policy is fixed for all three libraries alike (see SetHeapPolicy):
// by default freed memory stays with the process; TOVREL_BENCH_HEAP=cold
// hands it back to the system after every iteration instead, so that each
// parse pays for fresh pages as a program's first parse does.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "json/json_document.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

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
  std::string gbk;    // input of Parse
  std::string utf8;   // input of the peers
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

bool Skip(benchmark::State& state, const std::string& text, const std::string& file) {
  if (!text.empty()) return false;
  state.SkipWithError((file + ": corpus file not found").c_str());
  return true;
}

void TovrelParse(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.gbk, file)) return;
  for (auto _ : state) {
    tovrel::JsonDocument doc;
    benchmark::DoNotOptimize(doc.Parse(c.gbk));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}

void TovrelToText(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.gbk, file)) return;
  tovrel::JsonDocument doc;
  doc.Parse(c.gbk);
  for (auto _ : state) benchmark::DoNotOptimize(doc.ToText());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.gbk.size()));
}

void TovrelParseWide(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.utf8, file)) return;
  for (auto _ : state) {
    tovrel::JsonDocument doc;
    benchmark::DoNotOptimize(doc.ParseWide(c.wide));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.wide.size() * 2));
}

void TovrelToTextWide(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.utf8, file)) return;
  tovrel::JsonDocument doc;
  doc.ParseWide(c.wide);
  for (auto _ : state) benchmark::DoNotOptimize(doc.ToTextWide());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.wide.size() * 2));
}

void RapidJsonParse(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.utf8, file)) return;
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(c.utf8.c_str(), c.utf8.size());
    benchmark::DoNotOptimize(doc.HasParseError());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}

void RapidJsonWrite(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.utf8, file)) return;
  rapidjson::Document doc;
  doc.Parse(c.utf8.c_str(), c.utf8.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}

void NlohmannParse(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.utf8, file)) return;
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(c.utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}

void NlohmannDump(benchmark::State& state, std::string file) {
  const Corpus& c = Get(file);
  if (Skip(state, c.utf8, file)) return;
  const nlohmann::json doc = nlohmann::json::parse(c.utf8);
  for (auto _ : state) benchmark::DoNotOptimize(doc.dump());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}

// The host API table: 25 members named as host functions, addresses as values.
void ApiTableGetInteger(benchmark::State& state) {
  static const char* const kNames[] = {
      "发送群消息", "发送群markdown", "取缓存全部群", "输出日志", "发送好友消息", "发送好友markdown",
      "取群成员列表", "取好友列表", "撤回消息", "上传图片", "取图片下载地址", "发送频道消息",
      "取插件数据目录", "取框架版本", "取机器人账号", "置群名片", "禁言群成员", "解除禁言",
      "退出群", "取群信息", "发送语音", "取昵称", "发送图片消息", "回复消息", "取当前时间"};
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

}  // namespace

#define JSON_FILE_BENCHMARKS(file)                                             \
  BENCHMARK_CAPTURE(TovrelParse, file, #file)->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(TovrelParseWide, file, #file)->Unit(benchmark::kMillisecond);  \
  BENCHMARK_CAPTURE(RapidJsonParse, file, #file)->Unit(benchmark::kMillisecond);   \
  BENCHMARK_CAPTURE(NlohmannParse, file, #file)->Unit(benchmark::kMillisecond);    \
  BENCHMARK_CAPTURE(TovrelToText, file, #file)->Unit(benchmark::kMillisecond);     \
  BENCHMARK_CAPTURE(TovrelToTextWide, file, #file)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(RapidJsonWrite, file, #file)->Unit(benchmark::kMillisecond);   \
  BENCHMARK_CAPTURE(NlohmannDump, file, #file)->Unit(benchmark::kMillisecond);

JSON_FILE_BENCHMARKS(twitter)
JSON_FILE_BENCHMARKS(citm_catalog)
JSON_FILE_BENCHMARKS(canada)
BENCHMARK(ApiTableGetInteger);

namespace {

// The C library's allocator adapts the size from which it maps memory of its
// own, and the amount of freed memory it keeps, to the largest blocks freed
// so far. Left adaptive, each figure depends on the benchmarks that ran
// before it: parsing a large file costs up to twice as much once every
// iteration gets its pages fresh from the system. Fixed values make every
// figure independent of the order: "warm" keeps freed memory in the process
// (as a long-running program does after its first large free), "cold" gives
// every free back at once.
void SetHeapPolicy() {
#if defined(__GLIBC__)
  const char* policy = std::getenv("TOVREL_BENCH_HEAP");
  if (policy && std::strcmp(policy, "adaptive") == 0) return;
  const bool cold = policy && std::strcmp(policy, "cold") == 0;
  mallopt(M_MMAP_THRESHOLD, cold ? 128 * 1024 : 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, cold ? 128 * 1024 : 1024 * 1024 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  SetHeapPolicy();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
