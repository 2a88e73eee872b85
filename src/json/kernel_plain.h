// The setting of the plain kernel (kernels.h), read by its units after
// kernel_includes.h: the loops one character at a time, for every
// processor.
#pragma once

#define TOVREL_KERNEL plain_kernel
#define TOVREL_KERNEL_VECTOR 0
#define TOVREL_KERNEL_FN
