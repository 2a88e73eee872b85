// Equality test of zero-terminated texts in the ANSI code page (GBK).
//
// On Windows this is the system's own ANSI comparison (lstrcmpA): a
// linguistic, case-sensitive comparison in the thread's locale. Texts that
// differ only in characters without sort weight, or whose bytes do not decode
// in the code page, may compare equal there. Elsewhere it is a plain
// byte-for-byte comparison (strcmp), so two texts compare equal exactly when
// their bytes are equal. Thread-safe.
#pragma once

namespace tovrel {

// Zero when `a` and `b` are equal texts, else non-zero (negative when `a`
// sorts first). REQUIRES: both are zero-terminated and not null.
int CompareAnsiText(const char* a, const char* b);

}  // namespace tovrel
