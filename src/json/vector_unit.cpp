#include "json/vector_unit.h"

#include <atomic>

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

}  // namespace

bool VectorUnitPresent() {
  static const bool present = AskTheProcessor();
  return present;
}

bool VectorUnitInUse() { return VectorUnitPresent() && !gForcedOff.load(std::memory_order_relaxed); }

void ForceVectorUnitOff(bool off) { gForcedOff.store(off, std::memory_order_relaxed); }

}  // namespace tovrel::detail
