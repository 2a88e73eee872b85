#include "json/sort.h"

#include <utility>

#include "json/node.h"
#include "platform/collate.h"

namespace tovrel::detail {
namespace {

class MemberSorter {
 public:
  MemberSorter(JsonNode** items, bool descending) : item_(items), descending_(descending) {}

  void Sort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
    while (lo < hi) {
      const std::ptrdiff_t mid = lo + (hi - lo) / 2;
      if (Compare(item_[lo], item_[hi]) > 0) std::swap(item_[lo], item_[hi]);
      if (Compare(item_[mid], item_[hi]) > 0) std::swap(item_[mid], item_[hi]);
      if (Compare(item_[mid], item_[lo]) > 0) std::swap(item_[mid], item_[lo]);
      JsonNode* pivot = item_[lo];
      std::ptrdiff_t i = lo, j = hi;
      while (i < j) {
        while (i < j && Compare(item_[j], pivot) >= 0) --j;
        if (i < j) item_[i++] = item_[j];
        while (i < j && Compare(item_[i], pivot) <= 0) ++i;
        if (i < j) item_[j--] = item_[i];
      }
      item_[i] = pivot;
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
  int Compare(const JsonNode* a, const JsonNode* b) const {
    return descending_ ? CollateCompare(b->key.c_str(), a->key.c_str()) : CollateCompare(a->key.c_str(), b->key.c_str());
  }

  JsonNode** item_;
  bool descending_;
};

}  // namespace

void SortMemberOrder(NodeList* order, bool descending) {
  if (!order || order->count < 2) return;
  MemberSorter(order->items, descending).Sort(0, static_cast<std::ptrdiff_t>(order->count) - 1);
}

}  // namespace tovrel::detail
