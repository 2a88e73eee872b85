// The primer script (primer.js, embedded at build time): the JSON serializer
// and helper functions that every new engine receives before its document.
#pragma once

#include <string_view>

namespace tovrel::detail {

extern const std::u16string_view kPrimerScript;

}  // namespace tovrel::detail
