#include "alloc_counter.h"
#include "heap_policy.h"

namespace tovrelbench {

void UseHeap(Heap heap) { KeepLargeBlocks(heap == Heap::kWarm); }

}  // namespace tovrelbench
