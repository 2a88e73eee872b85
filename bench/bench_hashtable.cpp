// Put and get of 100,000 distinct text keys with text values: HashTable side
// by side with std::unordered_map<std::string, std::string> in one run. Each
// iteration starts from an empty map at its default size, puts every key,
// then gets every key as a copy of its value (HashTable::Get hands out copies).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "hashtable/hash_table.h"

namespace {

constexpr int kEntries = 100000;

struct Data {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  Data() {
    keys.reserve(kEntries);
    values.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      keys.push_back("配置." + std::to_string(i * 7919 % 1000003));
      values.push_back("value-" + std::to_string(i));
    }
  }
};

const Data& TheData() {
  static const Data data;
  return data;
}

void BM_HashTablePutGet(benchmark::State& state) {
  const Data& d = TheData();
  for (auto _ : state) {
    tovrel::HashTable table;
    table.Create(tovrel::kItemText, tovrel::kItemText);
    for (int i = 0; i < kEntries; ++i) table.Put(d.keys[i], d.values[i]);
    std::size_t total = 0;
    for (int i = 0; i < kEntries; ++i) total += table.Get(d.keys[i]).Data().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_HashTablePutGet)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapPutGet(benchmark::State& state) {
  const Data& d = TheData();
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> map;
    for (int i = 0; i < kEntries; ++i) map.insert_or_assign(d.keys[i], d.values[i]);
    std::size_t total = 0;
    for (int i = 0; i < kEntries; ++i) {
      const auto found = map.find(d.keys[i]);
      const std::string copy = found != map.end() ? found->second : std::string();
      total += copy.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_UnorderedMapPutGet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
