// Which texts an INI value keeps exactly: written with the system's
// private-profile functions and read back, the same bytes come out.
//
// What the profile functions change, as checked under Wine for every single
// byte at the start, in the middle and at the end of a value and for every
// lead/trail byte pair:
//   - a line break (CR or LF) anywhere ends the line: the rest is lost or
//     becomes lines of its own, such as another key;
//   - white space at either end is stripped (IsProfileWhiteSpace,
//     text_rules.h);
//   - a value wrapped in a matching pair of double or single quotes loses
//     them ("abc" and 'abc' read back as abc; a lone quote stays);
//   - the texts go through the ANSI code page (936) both ways, so a byte
//     sequence that is no GBK character (a lead byte at the end, a lead byte
//     before a byte that cannot follow it) comes back altered;
//   - at most 10239 bytes of a value are read (the reader's buffer);
//   - a NUL byte ends the text the functions are given.
// Everything else (a ';', '[', '=' or '#' anywhere, white space and quotes
// inside) reads back as written.
//
// Thread-safe: a pure function.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovrel {

// The most bytes of a value that reading a key returns.
inline constexpr std::size_t kIniValueMaxBytes = 10239;

// True when `value`, written as an INI value, reads back byte for byte.
bool IsStorableIniValue(std::string_view value);

}  // namespace tovrel
