// Fuzz target of the GBK parse: the document scans GBK bytes as they are,
// hiding the second byte of each two-byte character from the scan, and
// converts only the stretches that hold more than ASCII. Whatever the bytes,
// the outcome must be the one of parsing their UTF-16 conversion: the same
// success, the same status and the same tree.
//
// Input layout: the first byte picks \u decoding (its lowest bit), the rest
// is the GBK text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/json_document.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool decode = data[0] & 1;
  const std::string_view gbk(reinterpret_cast<const char*>(data + 1), size - 1);
  tovrel::JsonDocument bytes, units;
  const bool bytesOk = bytes.Parse(gbk, decode);
  const bool unitsOk = units.ParseWide(tovrel::GbkToWide(gbk), decode);
  if (bytesOk != unitsOk || bytes.LastParseError().status != units.LastParseError().status ||
      bytes.ToTextWide() != units.ToTextWide()) {
    std::fprintf(stderr, "GBK parse differs from the parse of its conversion: ok %d/%d, status %d/%d\n", bytesOk,
                 unitsOk, static_cast<int>(bytes.LastParseError().status),
                 static_cast<int>(units.LastParseError().status));
    std::abort();
  }
  return 0;
}
