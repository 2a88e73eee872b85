// Which texts an INI value keeps exactly: written with the system's
// private-profile functions and read back, the same bytes come out.
//
// As checked under Wine for every byte and lead/trail pair, the functions
// change: a CR or LF anywhere (it ends the line), white space at either end
// (IsProfileWhiteSpace), a matching pair of quotes around the value, bytes
// that are no GBK text (the ANSI code page both ways), anything beyond 10239
// bytes (the reader's buffer), anything after a NUL. Everything else, ';', '[',
// '=', '#' and inner white space and quotes included, reads back as written.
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
