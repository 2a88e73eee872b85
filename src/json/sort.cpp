#include "json/sort.h"

#include <string>
#include <utility>
#include <vector>

#include "json/node.h"
#include "platform/collate.h"

namespace tovrel::detail {
namespace {

// A member as the sort moves it: its node, its name, and the name as the
// zero-terminated UTF-16 text the comparison takes.
struct Entry {
  JsonNode* node;
  TextBlock* key;
  std::u16string name;
};

}  // namespace

void SortMemberOrder(MemberTable* table, bool descending) {
  SettleMembers(table);
  if (!table || table->count < 2) return;
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(table->count));
  for (std::int32_t p = 0; p < table->count; ++p) {
    entries.push_back(Entry{table->order.items[p], table->keys[p], TextView(table->keys[p]).str()});
  }
  const auto compare = [descending](const Entry& a, const Entry& b) {
    return descending ? CollateCompare(b.name.c_str(), a.name.c_str()) : CollateCompare(a.name.c_str(), b.name.c_str());
  };
  MemberSorter<Entry, decltype(compare)>(entries, compare).Sort();
  for (std::int32_t p = 0; p < table->count; ++p) {
    table->order.items[p] = entries[static_cast<std::size_t>(p)].node;
    table->keys[p] = entries[static_cast<std::size_t>(p)].key;
  }
  try {
    TableReindex(table);
  } catch (...) {  // names are found by a scan until the next change makes the index
    TableDropIndex(table);
  }
}

}  // namespace tovrel::detail
