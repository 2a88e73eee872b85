/*
 * Passes both pointers straight through, leaving equality to the system's locale rules.
 */
#include "platform/collate_ansi.h"

#include <windows.h>

namespace tovrel {

int CompareAnsiText(const char* a, const char* b) { return lstrcmpA(a, b); }

}  // namespace tovrel
