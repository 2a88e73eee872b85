// Helpers shared by the JsonDocument operations: argument conversion and the
// guard that keeps allocation failures inside the library.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "platform/codepage.h"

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

// Runs body; out of memory (or any other exception) gives fallback instead,
// so no exception leaves the library.
template <typename T, typename Body>
T Guarded(T fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace tovrel::detail
