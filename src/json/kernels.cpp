// The tables of the two kernels (kernels.h).
#include "json/kernels.h"

#include "json/kernel_includes.h"

#define TOVREL_KERNEL plain_kernel
#include "json/kernel_api.h"
#undef TOVREL_KERNEL
#define TOVREL_KERNEL vector_kernel
#include "json/kernel_api.h"
#undef TOVREL_KERNEL

namespace tovrel::detail {

const Kernel kPlainKernel = {
    &plain_kernel::ScanText,  &plain_kernel::ScanText,         &plain_kernel::SerializedSize, &plain_kernel::WriteWide,
    &plain_kernel::WriteGbk,  &plain_kernel::NeedsEscapes,     &plain_kernel::IsAscii,        &plain_kernel::IsAscii,
    &plain_kernel::SameChars, &plain_kernel::NarrowAsciiUnits,
};

const Kernel kVectorKernel = {
    &vector_kernel::ScanText,         &vector_kernel::ScanText, &vector_kernel::SerializedSize,
    &vector_kernel::WriteWide,        &vector_kernel::WriteGbk, &vector_kernel::NeedsEscapes,
    &vector_kernel::IsAscii,          &vector_kernel::IsAscii,  &vector_kernel::SameChars,
    &vector_kernel::NarrowAsciiUnits,
};

}  // namespace tovrel::detail
