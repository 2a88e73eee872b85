// Equality test of zero-terminated texts in the ANSI code page (GBK).
//
// On Windows this is the system's own ANSI comparison (lstrcmpA): a
// linguistic, case-sensitive comparison in the thread's locale. Texts that
// differ only in characters without sort weight, or whose bytes do not decode
// in the code page, may compare equal there. Elsewhere it is a plain
// byte-for-byte comparison (strcmp), so two texts compare equal exactly when
// their bytes are equal. Thread-safe.
#pragma once

#include <string_view>

namespace tovrel {

// Zero when `a` and `b` are equal texts, else non-zero (negative when `a`
// sorts first). REQUIRES: both are zero-terminated and not null.
int CompareAnsiText(const char* a, const char* b);
// The same comparison of a zero-terminated text with a counted one, which
// needs no terminator after it (and takes no memory to make one).
// REQUIRES: `a` is zero-terminated and not null; `b` holds no zero byte.
int CompareAnsiText(const char* a, std::string_view b);

}  // namespace tovrel
