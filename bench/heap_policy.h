// The two heap policies every JSON figure is measured under, so that no
// figure depends on the benchmarks that ran before it: warm, where freed
// memory stays with the process as in a long-running program, and cold,
// where large freed blocks go back to the system at once, so that each
// parse pays for fresh pages as a program's first parse does.
//
// Natively these are the C library's own settings (glibc's mallopt: the
// size from which it maps memory of its own for a block, 32 MiB or 128 KiB,
// and how much freed memory it keeps). The Windows heap has no such
// settings: there the program's allocations go through the allocation
// counter (alloc_counter.h), which takes blocks of 64 KiB and more (the
// blocks both libraries parse into) from the system itself and either keeps
// them for reuse once freed (warm) or gives them back at once (cold);
// smaller ones come from the C runtime's heap, which keeps them.
//
// Thread contract: switch while no other thread allocates.
#pragma once

namespace tovrelbench {

enum class Heap { kWarm, kCold };
inline const char* Name(Heap heap) { return heap == Heap::kWarm ? "warm" : "cold"; }

void UseHeap(Heap heap);

}  // namespace tovrelbench
