// The text writer of the vector unit's kernel (kernels.h).
#include "json/kernel_includes.h"
#include "json/kernel_vector.h"
// In this order: each uses what the ones before it declare or define.
// clang-format off
#include "json/kernel_api.h"
#include "json/scan_chars.h"
#include "json/serializer_write.h"
// clang-format on
