// The kernels: the hot loops of the library (the parser's scan, the text
// writer, the checks and copies of texts), built twice from the same text,
// once plain and once for the vector unit (vector_unit.h), in units of their
// own: kernel_plain_*.cpp and kernel_vector_*.cpp (set up by kernel_plain.h
// and kernel_vector.h; the scan and the text writer each in a unit of its
// own, for the compiler's sake). Only the functions of the
// vector unit's kernel are built for it, each marked so, all in a namespace
// of their own; what they use of the rest of the library and of the
// standard library is the same plain code everywhere. The library calls the
// kernels through ActiveKernel, which the processor decides.
//
// The kernel headers (kernel_api.h, scan_chars.h, text_scan.h,
// parser_scan.h, serializer_write.h) are read by those units only, after
// kernel_includes.h, with TOVREL_KERNEL naming the kernel's namespace,
// TOVREL_KERNEL_VECTOR saying whether it may use the vector unit, and
// TOVREL_KERNEL_FN marking each of its functions (built for the vector unit,
// or nothing).
//
// Thread contract: the kernels' functions are those of the callers
// (parser.h, serializer.h, text.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_document.h"
#include "json/parser.h"
#include "json/text.h"
#include "json/vector_unit.h"

namespace tovrel::detail {

struct Kernel {
  // ParseInto's scan (parser.cpp): UTF-16 text, and GBK bytes.
  JsonParseStatus (*scanWide)(JsonNode* target, std::u16string_view text, bool decodeUnicode, bool merge, ScanPath path,
                              std::size_t& offset, bool& needsConversion);
  JsonParseStatus (*scanGbk)(JsonNode* target, std::string_view text, bool decodeUnicode, bool merge, ScanPath path,
                             std::size_t& offset, bool& needsConversion);
  // The serializer (serializer.h).
  std::size_t (*serializedSize)(const JsonNode* node, bool indent, bool escape);
  void (*writeWide)(const JsonNode* node, std::u16string& out, bool indent, bool escape);
  void (*writeGbk)(const JsonNode* node, std::string& out, bool indent, bool escape);
  bool (*needsEscapes)(TextView text);
  // Texts (text.h).
  bool (*isAsciiWide)(std::u16string_view text);
  bool (*isAsciiNarrow)(std::string_view text);
  bool (*sameChars)(const char* ascii, const char16_t* units, std::size_t n);
  void (*narrowAsciiUnits)(const char16_t* units, std::size_t n, char* out);
};

extern const Kernel kPlainKernel;
extern const Kernel kVectorKernel;

// The kernel in use: the vector unit's once the processor is known to have
// it (when the library is loaded) and it is not forced off
// (ForceVectorUnitOff), the plain one otherwise (and before).
extern std::atomic<const Kernel*> gActiveKernel;
inline const Kernel& ActiveKernel() { return *gActiveKernel.load(std::memory_order_relaxed); }

}  // namespace tovrel::detail
