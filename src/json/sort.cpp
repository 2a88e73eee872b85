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

class MemberSorter {
 public:
  MemberSorter(std::vector<Entry>& items, bool descending) : item_(items), descending_(descending) {}

  void Sort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
    while (lo < hi) {
      const std::ptrdiff_t mid = lo + (hi - lo) / 2;
      if (Compare(At(lo), At(hi)) > 0) std::swap(At(lo), At(hi));
      if (Compare(At(mid), At(hi)) > 0) std::swap(At(mid), At(hi));
      if (Compare(At(mid), At(lo)) > 0) std::swap(At(mid), At(lo));
      Entry pivot = std::move(At(lo));
      std::ptrdiff_t i = lo, j = hi;
      while (i < j) {
        while (i < j && Compare(At(j), pivot) >= 0) --j;
        if (i < j) At(i++) = std::move(At(j));
        while (i < j && Compare(At(i), pivot) <= 0) ++i;
        if (i < j) At(j--) = std::move(At(i));
      }
      At(i) = std::move(pivot);
      // The two parts are disjoint, so the order in which they are sorted does
      // not matter: recurse into the smaller one, loop on the larger.
      if (i - lo < hi - i) {
        Sort(lo, i - 1);
        lo = i + 1;
      } else {
        Sort(i + 1, hi);
        hi = i - 1;
      }
    }
  }

 private:
  Entry& At(std::ptrdiff_t i) { return item_[static_cast<std::size_t>(i)]; }
  int Compare(const Entry& a, const Entry& b) const {
    return descending_ ? CollateCompare(b.name.c_str(), a.name.c_str())
                       : CollateCompare(a.name.c_str(), b.name.c_str());
  }

  std::vector<Entry>& item_;
  bool descending_;
};

}  // namespace

void SortMemberOrder(MemberTable* table, bool descending) {
  if (!table || table->count < 2) return;
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(table->count));
  for (std::int32_t p = 0; p < table->count; ++p) {
    entries.push_back(Entry{table->order.items[p], table->keys[p], TextView(table->keys[p]).str()});
  }
  MemberSorter(entries, descending).Sort(0, static_cast<std::ptrdiff_t>(entries.size()) - 1);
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
