// Whether the library's sixteen-byte paths run. They are written for the
// x86 vector unit (SSE2), which every x86 processor made since about 2003
// has, but which a processor that runs Windows 7 need not have: the 32-bit
// DLL is built for i686 without it, the sixteen-byte paths are built for it
// in units of their own (the kernels, kernels.h), and the library calls the
// kernel that this says; a processor without the unit runs the plain loops.
// The answer comes from the processor (cpuid) once, when the library is
// loaded. A 64-bit x86 processor always has the unit; other processors run
// the plain loops.
//
// Thread contract: any thread; ForceVectorUnitOff is for tests and
// benchmarks, before they start their work.
#pragma once

namespace tovrel::detail {

// The processor has the vector unit and it is not forced off.
bool VectorUnitInUse();
// The processor has the vector unit (whatever ForceVectorUnitOff says).
bool VectorUnitPresent();
// Runs the plain loops from now on (true) or again as the processor allows
// (false): what a processor without the unit runs, on any processor.
void ForceVectorUnitOff(bool off);

}  // namespace tovrel::detail
