// Collation through the C library's locale tables, with a fixed order for the
// C locale (see collate.h).
#include "platform/collate.h"

#include <locale.h>
#include <wchar.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tovrel {
namespace {

// The collation locale the environment names, or nullptr for C/POSIX (or
// one the system does not have).
locale_t EnvironmentCollation() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return l;
    const char* coll = nullptr;
    if (const char* all = getenv("LC_ALL"); all && *all) {
      coll = all;
    } else if (const char* c = getenv("LC_COLLATE"); c && *c) {
      coll = c;
    } else {
      coll = getenv("LANG");
    }
    if (!coll || !*coll || std::strcmp(coll, "C") == 0 || std::strcmp(coll, "POSIX") == 0 ||
        std::strncmp(coll, "C.", 2) == 0) {
      freelocale(l);
      return static_cast<locale_t>(0);
    }
    return l;
  }();
  return loc;
}

std::wstring ToWide(const char16_t* s) {
  std::wstring out;
  for (; *s; ++s) {
    char32_t c = *s;
    if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Letters alphabetically ignoring case, then lowercase first, then code units.
int FallbackCompare(const char16_t* a, const char16_t* b) {
  int caseOrder = 0;
  std::size_t i = 0;
  for (;; ++i) {
    const char16_t x = a[i], y = b[i];
    if (x == 0 || y == 0) {
      if (x != y) return x == 0 ? -1 : 1;
      break;
    }
    const char16_t fx = FoldAscii(x), fy = FoldAscii(y);
    if (fx != fy) return fx < fy ? -1 : 1;
    if (caseOrder == 0 && x != y) caseOrder = x > y ? -1 : 1;  // 'a' (0x61) before 'A' (0x41)
  }
  return caseOrder;
}

}  // namespace

int CollateCompare(const char16_t* a, const char16_t* b) {
  if (const locale_t loc = EnvironmentCollation(); loc != static_cast<locale_t>(0)) {
    const int r = wcscoll_l(ToWide(a).c_str(), ToWide(b).c_str(), loc);
    if (r != 0) return r;
  }
  return FallbackCompare(a, b);
}

}  // namespace tovrel
