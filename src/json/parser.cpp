#include "json/parser.h"

#include <cstddef>
#include <string_view>

#include "json/gbk_offsets.h"
#include "json/kernels.h"
#include "platform/codepage.h"

namespace tovrel::detail {
namespace {

JsonParseStatus Parse(JsonNode* target, std::u16string_view text, bool decodeUnicode, bool merge, ScanPath path,
                      std::size_t* errorOffset) {
  std::size_t offset = 0;
  JsonParseStatus status = JsonParseStatus::Ok;
  bool unused = false;
  if (!target) {
    status = JsonParseStatus::NoTarget;
  } else if (!text.empty() && text[0] != 0) {  // the text runs to its first zero
    status = ActiveKernel().scanWide(target, text, decodeUnicode, merge, path, offset, unused);
  }
  if (errorOffset) *errorOffset = offset;
  return status;
}

}  // namespace

int ParseInto(JsonNode* target, std::u16string_view text, bool decodeUnicode, std::size_t* errorOffset, ScanPath path) {
  return static_cast<int>(Parse(target, text, decodeUnicode, false, path, errorOffset));
}

int ParseGbkInto(JsonNode* target, std::string_view gbk, bool decodeUnicode, std::size_t* errorOffset, ScanPath path) {
  std::size_t offset = 0;
  JsonParseStatus status = JsonParseStatus::Ok;
  if (!target) {
    status = JsonParseStatus::NoTarget;
  } else if (!gbk.empty() && gbk[0] != 0) {  // the text runs to its first zero
    bool needsConversion = false;
    status = ActiveKernel().scanGbk(target, gbk, decodeUnicode, false, path, offset, needsConversion);
    if (needsConversion) {
      // Bytes that the platform reads otherwise than the scan: parse the
      // converted text, and count the offset back in bytes.
      status = Parse(target, GbkToWide(gbk), decodeUnicode, false, path, &offset);
      if (status != JsonParseStatus::Ok) offset = GbkOffsetOfUnit(gbk, offset);
    }
  }
  if (errorOffset) *errorOffset = offset;
  return static_cast<int>(status);
}

int ParseForMerge(JsonNode* target, std::u16string_view text, bool decodeUnicode) {
  return static_cast<int>(Parse(target, text, decodeUnicode, true, ScanPath::kLenientOnly, nullptr));
}

}  // namespace tovrel::detail
