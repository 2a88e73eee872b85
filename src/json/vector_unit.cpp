#include "json/vector_unit.h"

#include <atomic>

#include "json/kernels.h"

#if defined(__i386__)
#include <cpuid.h>
#endif

namespace tovrel::detail {
namespace {

bool AskTheProcessor() {
#if defined(__x86_64__)
  return true;  // the 64-bit instruction set includes SSE2
#elif defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;  // no cpuid leaf 1 (or no cpuid at all)
  return (edx & bit_SSE2) != 0;
#else
  return false;  // no kernel of this library is built for another vector unit
#endif
}

std::atomic<bool> gForcedOff{false};

void ChooseKernel() {
  gActiveKernel.store(VectorUnitInUse() ? &kVectorKernel : &kPlainKernel, std::memory_order_relaxed);
}

// The choice is made when the library is loaded; until then (and on a
// processor without the unit) the plain kernel serves.
const bool gChosen = (ChooseKernel(), true);

}  // namespace

std::atomic<const Kernel*> gActiveKernel{&kPlainKernel};

bool VectorUnitPresent() {
  static const bool present = AskTheProcessor();
  return present;
}

bool VectorUnitInUse() { return VectorUnitPresent() && !gForcedOff.load(std::memory_order_relaxed); }

void ForceVectorUnitOff(bool off) {
  gForcedOff.store(off, std::memory_order_relaxed);
  ChooseKernel();
}

}  // namespace tovrel::detail
