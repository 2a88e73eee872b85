#include "platform/collate_ansi.h"

#include <cstring>

namespace tovrel {

int CompareAnsiText(const char* a, const char* b) { return std::strcmp(a, b); }

int CompareAnsiText(const char* a, std::string_view b) {
  // b holds no zero byte: a shorter a differs within b's length.
  const int order = std::strncmp(a, b.data(), b.size());
  if (order != 0) return order;
  return a[b.size()] == '\0' ? 0 : 1;
}

}  // namespace tovrel
