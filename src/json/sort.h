// SortMemberOrder: reorders an object's member order by member name.
//
// The comparison is the platform's locale-aware, case-sensitive one
// (platform/collate.h); descending compares b with a instead of a with b. The
// sort is a quicksort with a median-of-three pivot; it is not stable. It
// recurses only into the smaller part, so its stack depth grows with the
// logarithm of the member count. A part still being split after
// kSortDepthFactor * log2(count) splits is heapsorted instead (an order made
// to defeat the pivot choice would cost count^2 / 4 comparisons), so the sort
// takes O(count log count) comparisons whatever the order. Lookups are not
// affected.
//
// Thread contract: changes the table; needs it to itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "json/member_table.h"

namespace tovrel::detail {

void SortMemberOrder(MemberTable* table, bool descending);

inline constexpr int kSortDepthFactor = 2;

// The sort of SortMemberOrder over any items and three-way comparison
// (compare(a, b) < 0: a goes before b); items that compare equal end in the
// order this rule leaves them.
template <typename Item, typename Compare>
class MemberSorter {
 public:
  MemberSorter(std::vector<Item>& items, Compare compare) : item_(items), compare_(std::move(compare)) {}

  void Sort() {
    int depth = 0;
    for (std::size_t n = item_.size(); n > 1; n >>= 1) depth += kSortDepthFactor;
    Sort(0, static_cast<std::ptrdiff_t>(item_.size()) - 1, depth);
  }

 private:
  void Sort(std::ptrdiff_t lo, std::ptrdiff_t hi, int depth) {
    while (lo < hi) {
      if (depth-- == 0) {
        HeapSort(lo, hi);
        return;
      }
      const std::ptrdiff_t mid = lo + (hi - lo) / 2;
      if (compare_(At(lo), At(hi)) > 0) std::swap(At(lo), At(hi));
      if (compare_(At(mid), At(hi)) > 0) std::swap(At(mid), At(hi));
      if (compare_(At(mid), At(lo)) > 0) std::swap(At(mid), At(lo));
      Item pivot = std::move(At(lo));
      std::ptrdiff_t i = lo, j = hi;
      while (i < j) {
        while (i < j && compare_(At(j), pivot) >= 0) --j;
        if (i < j) At(i++) = std::move(At(j));
        while (i < j && compare_(At(i), pivot) <= 0) ++i;
        if (i < j) At(j--) = std::move(At(i));
      }
      At(i) = std::move(pivot);
      // The two parts are disjoint, so the order in which they are sorted does
      // not matter: recurse into the smaller one, loop on the larger.
      if (i - lo < hi - i) {
        Sort(lo, i - 1, depth);
        lo = i + 1;
      } else {
        Sort(i + 1, hi, depth);
        hi = i - 1;
      }
    }
  }

  void HeapSort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
    const auto first = item_.begin() + lo, last = item_.begin() + hi + 1;
    const auto less = [this](const Item& a, const Item& b) { return compare_(a, b) < 0; };
    std::make_heap(first, last, less);
    std::sort_heap(first, last, less);
  }

  Item& At(std::ptrdiff_t i) { return item_[static_cast<std::size_t>(i)]; }

  std::vector<Item>& item_;
  Compare compare_;
};

}  // namespace tovrel::detail
