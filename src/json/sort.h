// SortMemberOrder: reorders an object's member order by member name.
//
// The comparison is the platform's locale-aware, case-sensitive one
// (platform/collate.h); descending compares b with a instead of a with b. The
// sort is a quicksort with a median-of-three pivot; it is not stable. It
// allocates nothing and recurses only into the smaller part, so its stack
// depth grows with the logarithm of the member count.
//
// Thread contract: changes the list; needs it to itself.
#pragma once

#include "json/node_list.h"

namespace tovrel::detail {

void SortMemberOrder(NodeList* order, bool descending);

}  // namespace tovrel::detail
