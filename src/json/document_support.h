// Helpers shared by the JsonDocument operations: argument conversion and the
// guard that keeps allocation failures inside the library.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/guarded.h"

namespace tovrel::detail {

// A UTF-16 argument up to its first zero code unit.
inline std::u16string_view WideArg(std::u16string_view text) {
  const std::size_t zero = text.find(u'\0');
  return zero == std::u16string_view::npos ? text : text.substr(0, zero);
}

// A GBK argument up to its first zero byte.
inline std::string_view UpToZero(std::string_view text) {
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// A GBK argument up to its first zero byte, converted to UTF-16.
inline std::u16string GbkArg(std::string_view text) { return GbkToWide(UpToZero(text)); }

// The guard that keeps failures inside the library: platform/guarded.h.
using ::tovrel::Guarded;
using ::tovrel::GuardedVoid;

}  // namespace tovrel::detail
