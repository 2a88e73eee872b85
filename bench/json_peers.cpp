#include "json_peers.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(TOVREL_BENCH_NLOHMANN)
#include <nlohmann/json.hpp>
#endif

#include "json/json_document.h"
#include "platform/clock.h"

namespace tovrelbench {

const char* Name(JsonLib lib) {
  switch (lib) {
    case JsonLib::kTovrel: return "tovrel";
    case JsonLib::kTovrelWide: return "tovrel-wide";
    case JsonLib::kRapidJson: return "rapidjson";
    case JsonLib::kNlohmann: return "nlohmann";
  }
  return "";
}

std::size_t InputBytes(const JsonCorpus& c, JsonLib lib) {
  switch (lib) {
    case JsonLib::kTovrel: return c.gbk.size();
    case JsonLib::kTovrelWide: return c.wide.size() * 2;
    default: return c.utf8.size();
  }
}

std::string JsonBenchName(const char* op, const std::string& file, Heap heap, JsonLib lib) {
  return std::string(op) + "/" + file + "/" + Name(heap) + "/" + Name(lib);
}

namespace {

struct TovrelParsed {
  tovrel::JsonDocument doc;
  bool ok = false;
};
TovrelParsed ParseTovrel(const JsonCorpus& c, JsonLib lib) {
  TovrelParsed out;
  out.ok = lib == JsonLib::kTovrel ? out.doc.Parse(c.gbk) : out.doc.ParseWide(c.wide);
  return out;
}

}  // namespace

bool ParseOnce(const JsonCorpus& c, JsonLib lib) {
  switch (lib) {
    case JsonLib::kTovrel:
    case JsonLib::kTovrelWide: return ParseTovrel(c, lib).ok;
    case JsonLib::kRapidJson: {
      rapidjson::Document doc;
      doc.Parse(c.utf8.c_str(), c.utf8.size());
      return !doc.HasParseError();
    }
    case JsonLib::kNlohmann:
#if defined(TOVREL_BENCH_NLOHMANN)
      return !nlohmann::json::parse(c.utf8).is_discarded();
#else
      break;
#endif
  }
  return false;
}

Footprint MeasureParse(const JsonCorpus& c, JsonLib lib) {
  switch (lib) {
    case JsonLib::kTovrel:
    case JsonLib::kTovrelWide: return Measure([&] { return ParseTovrel(c, lib); });
    case JsonLib::kRapidJson:
      return Measure([&] {
        auto doc = std::make_unique<rapidjson::Document>();
        doc->Parse(c.utf8.c_str(), c.utf8.size());
        return doc;
      });
    case JsonLib::kNlohmann:
#if defined(TOVREL_BENCH_NLOHMANN)
      return Measure([&] { return nlohmann::json::parse(c.utf8); });
#else
      break;
#endif
  }
  return {};
}

struct JsonWriter::Parsed {
  TovrelParsed tovrel;
  rapidjson::Document peer;
#if defined(TOVREL_BENCH_NLOHMANN)
  nlohmann::json other;
#endif
};

JsonWriter::JsonWriter(const JsonCorpus& c, JsonLib lib) : parsed_(std::make_unique<Parsed>()), lib_(lib) {
  switch (lib) {
    case JsonLib::kTovrel:
    case JsonLib::kTovrelWide: parsed_->tovrel = ParseTovrel(c, lib); break;
    case JsonLib::kRapidJson: parsed_->peer.Parse(c.utf8.c_str(), c.utf8.size()); break;
    case JsonLib::kNlohmann:
#if defined(TOVREL_BENCH_NLOHMANN)
      parsed_->other = nlohmann::json::parse(c.utf8);
#endif
      break;
  }
}

JsonWriter::~JsonWriter() = default;

std::size_t JsonWriter::Once() const {
  switch (lib_) {
    case JsonLib::kTovrel: return parsed_->tovrel.doc.ToText().size();
    case JsonLib::kTovrelWide: return parsed_->tovrel.doc.ToTextWide().size();
    case JsonLib::kRapidJson: {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      parsed_->peer.Accept(writer);
      return buffer.GetSize();
    }
    case JsonLib::kNlohmann:
#if defined(TOVREL_BENCH_NLOHMANN)
      return parsed_->other.dump().size();
#else
      break;
#endif
  }
  return 0;
}

std::map<std::string, JsonFigures>& JsonResults() {
  static std::map<std::string, JsonFigures> results;
  return results;
}

namespace {

const JsonFigures* Find(const char* op, const std::string& file, Heap heap, JsonLib lib) {
  const auto it = JsonResults().find(JsonBenchName(op, file, heap, lib));
  return it == JsonResults().end() || it->second.time <= 0 ? nullptr : &it->second;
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

}  // namespace

void PrintJsonTables() {
  std::printf(
      "\nThis library beside RapidJSON, measured in this run. Speed: RapidJSON's time over this\n"
      "library's for the same document (higher is better, 1.0 is equal). Memory: this library's\n"
      "peak of heap bytes while parsing over RapidJSON's (lower is better).\n\n");
  std::printf("%-28s", "");
  for (const char* file : kJsonFiles) std::printf("%14s", file);
  std::printf("\n");
  struct Row {
    const char* label;
    const char* op;
    JsonLib lib;
    bool memory;
  };
  const Row rows[] = {
      {"Parse (GBK)", "Parse", JsonLib::kTovrel, false},
      {"ParseWide (UTF-16)", "Parse", JsonLib::kTovrelWide, false},
      {"ToText (GBK)", "Serialize", JsonLib::kTovrel, false},
      {"ToTextWide (UTF-16)", "Serialize", JsonLib::kTovrelWide, false},
      {"Peak memory, Parse", "Parse", JsonLib::kTovrel, true},
      {"Peak memory, ParseWide", "Parse", JsonLib::kTovrelWide, true},
  };
  for (const Heap heap : {Heap::kWarm, Heap::kCold}) {
    for (const Row& row : rows) {
      std::printf("%-28s", (std::string(row.label) + ", " + Name(heap)).c_str());
      for (const char* file : kJsonFiles) {
        const JsonFigures* ours = Find(row.op, file, heap, row.lib);
        const JsonFigures* peer = Find(row.op, file, heap, JsonLib::kRapidJson);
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
  for (const char* file : kJsonFiles) std::printf("%18s", file);
  std::printf("\n");
  for (const JsonLib lib : {JsonLib::kTovrel, JsonLib::kTovrelWide, JsonLib::kRapidJson, JsonLib::kNlohmann}) {
    bool any = false;
    char line[4][64] = {};
    for (int f = 0; f < kJsonFileCount; ++f) {
      const JsonFigures* fig = Find("Parse", kJsonFiles[f], Heap::kWarm, lib);
      std::snprintf(line[f], sizeof line[f], "-");
      if (fig && fig->inputBytes > 0) {
        std::snprintf(line[f], sizeof line[f], "%.2f (%.2f)", fig->peak / fig->inputBytes, fig->kept / fig->inputBytes);
        any = true;
      }
    }
    if (!any) continue;
    std::printf("%-28s", Name(lib));
    for (int f = 0; f < kJsonFileCount; ++f) std::printf("%18s", line[f]);
    std::printf("\n");
  }
}

void PrintJsonPairedTable() {
  const char* env = std::getenv("TOVREL_BENCH_PAIRS");
  const int pairs = env && std::atoi(env) > 0 ? std::atoi(env) : 31;
  std::printf(
      "\nThe same, measured in pairs: the two libraries in turns on one document, %d times; the median of\n"
      "the ratios.\n\n",
      pairs);
  std::printf("%-28s", "");
  for (const char* file : kJsonFiles) std::printf("%14s", file);
  std::printf("\n");
  const char* const labels[] = {"Parse (GBK)", "ParseWide (UTF-16)", "ToText (GBK)", "ToTextWide (UTF-16)"};
  for (const Heap heap : {Heap::kWarm, Heap::kCold}) {
    UseHeap(heap);
    double ratio[4][kJsonFileCount] = {};
    for (int f = 0; f < kJsonFileCount; ++f) {
      const JsonCorpus& c = JsonCorpusOf(kJsonFiles[f]);
      if (!c.present()) continue;
      const JsonWriter gbk(c, JsonLib::kTovrel), wide(c, JsonLib::kTovrelWide), peer(c, JsonLib::kRapidJson);
      std::vector<double> r[4];
      for (int k = 0; k < pairs; ++k) {
        const double parse = Micros([&] { Keep(ParseOnce(c, JsonLib::kRapidJson)); });
        r[0].push_back(parse / Micros([&] { Keep(ParseOnce(c, JsonLib::kTovrel)); }));
        r[1].push_back(parse / Micros([&] { Keep(ParseOnce(c, JsonLib::kTovrelWide)); }));
        const double write = Micros([&] { Keep(peer.Once()); });
        r[2].push_back(write / Micros([&] { Keep(gbk.Once()); }));
        r[3].push_back(write / Micros([&] { Keep(wide.Once()); }));
      }
      for (int row = 0; row < 4; ++row) ratio[row][f] = Median(r[row]);
    }
    for (int row = 0; row < 4; ++row) {
      std::printf("%-28s", (std::string(labels[row]) + ", " + Name(heap)).c_str());
      for (int f = 0; f < kJsonFileCount; ++f) std::printf("%14.2f", ratio[row][f]);
      std::printf("\n");
    }
  }
}

}  // namespace tovrelbench
