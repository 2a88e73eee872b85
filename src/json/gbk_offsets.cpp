#include "json/gbk_offsets.h"

#include "json/text.h"
#include "platform/codepage.h"

namespace tovrel::detail {
namespace {

// After two ASCII bytes in a row (or one at the start) a character ends:
// neither can be the first byte of a two-byte character, so the second
// stands alone whether or not the first was the end of one.
bool EndsCharacter(std::string_view s, std::size_t k) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  return k >= 1 && byte(k - 1) < 0x80 && (k == 1 || byte(k - 2) < 0x80);
}

constexpr std::size_t kPiece = 4096;

}  // namespace

std::size_t GbkOffsetOfUnit(std::string_view gbk, std::size_t unit) {
  std::size_t begin = 0;   // where the current piece starts: a character starts there
  std::size_t before = 0;  // the code units of gbk[0, begin)
  while (begin < gbk.size()) {
    std::size_t end = begin + kPiece < gbk.size() ? begin + kPiece : gbk.size();
    while (end < gbk.size() && !EndsCharacter(gbk, end)) ++end;
    const std::string_view piece = gbk.substr(begin, end - begin);
    const std::size_t units = IsAscii(piece) ? piece.size() : GbkToWide(piece).size();
    if (before + units > unit) {
      // The units of a prefix grow with its length (a byte adds one, or none
      // when it completes a two-byte character): the character begins at the
      // longest prefix with no more units than lie before it.
      const std::size_t local = unit - before;
      std::size_t lo = 0, hi = piece.size();  // units(lo) <= local < units(hi)
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (GbkToWide(piece.substr(0, mid)).size() <= local) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      return begin + lo;
    }
    before += units;
    begin = end;
  }
  return gbk.size();
}

}  // namespace tovrel::detail
