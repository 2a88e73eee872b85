// Bytes of heap memory in use, and the most in use since a mark, counted at
// the C library's allocator: every malloc, calloc, realloc and free of the
// program (operator new and delete end there too), whichever library makes
// them, counted by the size the allocator reports for each block. So the
// same counter serves this library and its peers alike.
//
// Natively the program's own malloc family stands in for the C library's and
// forwards to it (glibc lets a program replace them); in the Windows build
// the linker wraps the C runtime's (--wrap), which the statically linked C++
// runtime calls for operator new, and blocks of 64 KiB and more are taken
// from the system directly, for the heap policies (heap_policy.h).
//
// Thread contract: counts from any thread (atomically).
#pragma once

#include <cstdint>

namespace tovrelbench {

// Bytes in blocks allocated and not yet freed.
std::int64_t LiveBytes();
#if defined(_WIN32)
// Whether freed blocks of 64 KiB and more are kept for reuse (the warm heap
// policy) or given back to the system at once (cold, which also gives back
// those kept so far).
void KeepLargeBlocks(bool keep);
#endif

// The most LiveBytes has been since the last MarkPeak.
std::int64_t PeakBytes();
// Starts a new peak at the bytes in use now.
void MarkPeak();

// What making something costs: the most bytes in use while it was made, and
// the bytes it holds once made (both above what was in use before).
struct Footprint {
  std::int64_t peak = 0;
  std::int64_t kept = 0;
};
// make() returns what it made, which is destroyed only after it is counted.
template <typename Make>
Footprint Measure(Make&& make) {
  const std::int64_t before = LiveBytes();
  MarkPeak();
  const auto made = make();
  return Footprint{PeakBytes() - before, LiveBytes() - before};
}

}  // namespace tovrelbench
