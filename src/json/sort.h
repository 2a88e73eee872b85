// SortMemberOrder: reorders an object's member order by member name.
//
// The comparison is the platform's locale-aware, case-sensitive one
// (platform/collate.h); descending compares b with a instead of a with b. The
// sort is a quicksort with a median-of-three pivot; it is not stable. It
// recurses only into the smaller part, so its stack depth grows with the
// logarithm of the member count. Lookups are not affected.
//
// Thread contract: changes the table; needs it to itself.
#pragma once

#include "json/member_table.h"

namespace tovrel::detail {

void SortMemberOrder(MemberTable* table, bool descending);

}  // namespace tovrel::detail
