// The setting of the vector unit's kernel (kernels.h), read by its units
// after kernel_includes.h: the loops sixteen bytes at a time, for processors
// with SSE2. The 32-bit build is made for processors without it: only the
// functions of this kernel are built for it, each marked so
// (TOVREL_KERNEL_FN: an attribute of its own, where a unit-wide pragma would
// stop the compiler from inlining into them the plain helpers they call), so
// that nothing else in the library is, not even what these units instantiate
// of the headers they share with the rest of it. A processor without the unit
// never calls in (ActiveKernel).
#pragma once

#define TOVREL_KERNEL vector_kernel
#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define TOVREL_KERNEL_VECTOR 1
#if defined(__SSE2__)
#define TOVREL_KERNEL_FN
#else
#define TOVREL_KERNEL_FN [[gnu::target("sse2")]]
#endif
#else
#define TOVREL_KERNEL_VECTOR 0  // no vector unit known here: the plain loops again
#define TOVREL_KERNEL_FN
#endif
