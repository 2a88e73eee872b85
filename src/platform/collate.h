// Locale-aware, case-sensitive comparison of UTF-16 texts, the order a person
// of the user's locale expects (a, b, Z rather than the code-unit order Z, a, b).
//
// On Windows this is lstrcmpW: the user's default locale, case-sensitive. On
// POSIX systems it is wcscoll_l under the locale that the environment names
// for collation (LC_ALL, LC_COLLATE, LANG); when that is the C/POSIX locale,
// which has no language order, a fixed multi-level order stands in: letters
// compare alphabetically ignoring case first, then lowercase before uppercase
// at the first difference of case, then by code unit. Equal texts compare 0.
//
// Thread contract: thread-safe; the locale is read once.
#pragma once

namespace tovrel {

// <0 when a sorts before b, 0 when equal, >0 after. a and b are zero-terminated.
int CollateCompare(const char16_t* a, const char16_t* b);

}  // namespace tovrel
