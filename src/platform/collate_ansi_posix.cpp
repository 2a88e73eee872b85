/*
 * Orders texts by their first differing byte, compared as unsigned.
 */
#include "platform/collate_ansi.h"

#include <cstring>

namespace tovrel {

int CompareAnsiText(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace tovrel
