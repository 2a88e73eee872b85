// HashTable::Load of arbitrary bytes: never reads outside the block, and a
// block it accepts makes a table that writes a form it accepts again, with
// the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hashtable/hash_table.h"

namespace {

std::int32_t TOVREL_HASHTABLE_STDCALL CountEntry(std::uintptr_t, std::uintptr_t, std::uintptr_t user) {
  ++*reinterpret_cast<std::int32_t*>(user);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  const std::vector<std::uint8_t> block(data, data + size);
  tovrel::HashTable table;
  if (!table.Load(block)) {
    if (table.IsCreated()) std::abort();
    return 0;
  }
  std::int32_t visited = 0;
  table.ForEach(CountEntry, reinterpret_cast<std::uintptr_t>(&visited));
  if (visited != table.Count()) std::abort();

  std::vector<tovrel::Item> keys;
  std::vector<tovrel::Item> values;
  if (table.Keys(keys) != table.Count() || table.Values(values) != table.Count()) std::abort();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!(table.Get(keys[i]) == values[i])) std::abort();
  }

  const std::vector<std::uint8_t> again = table.ToBytes();
  tovrel::HashTable reloaded;
  if (!reloaded.Load(again) || reloaded.Count() != table.Count()) std::abort();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!(reloaded.Get(keys[i]) == values[i])) std::abort();
  }
  return 0;
}
