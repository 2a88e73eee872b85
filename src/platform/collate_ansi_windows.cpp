#include "platform/collate_ansi.h"

#include <windows.h>

#include <cstddef>
#include <limits>

namespace tovrel {

int CompareAnsiText(const char* a, const char* b) { return lstrcmpA(a, b); }

int CompareAnsiText(const char* a, std::string_view b) {
  // lstrcmpA's comparison (the thread's locale, the ANSI code page) with b's
  // length given.
  if (b.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return -1;
  const int result = CompareStringA(GetThreadLocale(), LOCALE_USE_CP_ACP, a, -1, b.data(), static_cast<int>(b.size()));
  return result == 0 ? -1 : result - CSTR_EQUAL;
}

}  // namespace tovrel
