// A budget on the program's allocations, to make the k-th one fail: every
// operator new (all its forms) and every malloc, calloc and realloc of the
// program's own code (the linker wraps those: --wrap=malloc,--wrap=calloc,
// --wrap=realloc) asks the budget first. A failing operator new throws
// std::bad_alloc, a failing malloc returns nullptr, as they do when memory
// runs out.
//
// Thread contract: arm and disarm from one thread, while no other thread
// allocates.
#pragma once

namespace jsontest {

// From now on the k-th allocation (k >= 1) fails: only that one, or, with
// fromThenOn, that one and every one after it.
void ArmAllocationFailure(long k, bool fromThenOn);
// Ends the failures; whether any allocation failed since the arming.
bool DisarmAllocationFailure();

}  // namespace jsontest
