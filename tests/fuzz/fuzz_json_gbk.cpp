// Fuzz target of the GBK parse: the document scans GBK bytes as they are,
// hiding the second byte of each two-byte character from the scan, and
// converts only the stretches that hold more than ASCII. Whatever the bytes,
// the outcome must be the one of parsing their UTF-16 conversion: the same
// success, the same status and the same tree. And the plain loops (the
// vector unit forced off) must give what the sixteen-byte ones give, in
// both parses and in the texts written.
//
// Input layout: the first byte picks \u decoding (its lowest bit) and how the
// texts are written (indent, escape: the next two), the rest is the GBK text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json_document.h"
#include "json/vector_unit.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool decode = data[0] & 1;
  const std::string_view gbk(reinterpret_cast<const char*>(data + 1), size - 1);
  struct Outcome {
    bool bytesOk, unitsOk;
    tovrel::JsonParseStatus bytesStatus, unitsStatus;
    std::u16string bytesText, unitsText;
    std::string gbkText;
    bool operator==(const Outcome&) const = default;
  };
  // Indented text grows with the square of the depth: only small inputs.
  const bool indent = (data[0] & 2) && size <= 4096, escape = data[0] & 4;
  Outcome out[2];
  for (const bool plain : {false, true}) {
    tovrel::detail::ForceVectorUnitOff(plain);
    tovrel::JsonDocument bytes, units;
    Outcome& o = out[plain];
    o.bytesOk = bytes.Parse(gbk, decode);
    o.unitsOk = units.ParseWide(tovrel::GbkToWide(gbk), decode);
    o.bytesStatus = bytes.LastParseError().status;
    o.unitsStatus = units.LastParseError().status;
    o.bytesText = bytes.ToTextWide(u"", indent, escape);
    o.unitsText = units.ToTextWide(u"", indent, escape);
    o.gbkText = bytes.ToText("", indent, escape, false);
  }
  tovrel::detail::ForceVectorUnitOff(false);
  const Outcome& o = out[0];
  if (o.bytesOk != o.unitsOk || o.bytesStatus != o.unitsStatus || o.bytesText != o.unitsText) {
    std::fprintf(stderr, "GBK parse differs from the parse of its conversion: ok %d/%d, status %d/%d\n", o.bytesOk,
                 o.unitsOk, static_cast<int>(o.bytesStatus), static_cast<int>(o.unitsStatus));
    std::abort();
  }
  if (!(out[0] == out[1])) {
    std::fprintf(stderr, "the plain loops and the sixteen-byte ones differ\n");
    std::abort();
  }
  return 0;
}
