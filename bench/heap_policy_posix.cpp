#include "heap_policy.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovrelbench {

void UseHeap(Heap heap) {
#if defined(__GLIBC__)
  const bool cold = heap == Heap::kCold;
  mallopt(M_MMAP_THRESHOLD, cold ? 128 * 1024 : 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, cold ? 128 * 1024 : 1024 * 1024 * 1024);
  if (cold) malloc_trim(0);
#else
  (void)heap;
#endif
}

}  // namespace tovrelbench
