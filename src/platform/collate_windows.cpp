// The system's own locale-aware comparison.
#include "platform/collate.h"

#include <windows.h>

namespace tovrel {

int CollateCompare(const char16_t* a, const char16_t* b) {
  return lstrcmpW(reinterpret_cast<const wchar_t*>(a), reinterpret_cast<const wchar_t*>(b));
}

}  // namespace tovrel
