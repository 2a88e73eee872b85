#include "json/tokens.h"

#include <cmath>

#include "json/node.h"

namespace tovrel::detail {
namespace {

constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "0x" followed by two characters, read as a hexadecimal number: the leading
// hexadecimal digits count, the first other character ends it.
int HexPair(char16_t a, char16_t b) {
  const int hi = HexValue(a);
  if (hi < 0) return 0;
  const int lo = HexValue(b);
  return lo < 0 ? hi : hi * 16 + lo;
}

}  // namespace

std::u16string_view TrimToken(std::u16string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsTrimmed(text[b])) ++b;
  while (e > b && IsTrimmed(text[e - 1])) --e;
  return text.substr(b, e - b);
}

namespace {

// One pass over a token: 0 not a number, 1 a number without point, exponent
// letter or later sign (Integer), 2 a number with one (Double).
int NumberShape(std::u16string_view token) {
  if (token.empty()) return 0;
  bool point = false, exponent = false, sign = false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char16_t c = token[i];
    if (IsDigit(c)) continue;
    if (c <= 32) continue;
    if (i == 0) {
      if (c == u'.') {
        point = true;
      } else if (c != u'+' && c != u'-') {
        return 0;
      }
      continue;
    }
    if (c == u'.') {
      if (point) return 0;
      point = true;
    } else if (c == u'e' || c == u'E') {
      if (exponent) return 0;
      exponent = true;
    } else if (c == u'+' || c == u'-') {
      if (sign) return 0;
      sign = true;
    } else {
      return 0;
    }
  }
  return point || exponent || sign ? 2 : 1;
}

}  // namespace

bool IsNumberToken(std::u16string_view token) { return NumberShape(token) != 0; }

JsonKind ClassifyToken(std::u16string_view token) {
  if (token.empty()) return JsonKind::Raw;
  const char16_t first = token[0];
  if (first == u'n' && token == u"null") return JsonKind::Null;
  if ((first == u't' && token == u"true") || (first == u'f' && token == u"false")) return JsonKind::Boolean;
  switch (NumberShape(token)) {
    case 1: return JsonKind::Integer;
    case 2: return JsonKind::Double;
    default: return JsonKind::Raw;
  }
}

namespace {

// Digits read as a = a * 10 + digit in double arithmetic. While a stays below
// 2^53 every step is exact, so integer arithmetic gives the same value and is
// used until then.
class DigitReader {
  // whole_ stays below 2^53 while it is used: the signed conversion, one
  // instruction where the unsigned one takes several, gives the same value.
  static double AsDouble(std::uint64_t v) { return static_cast<double>(static_cast<std::int64_t>(v)); }

 public:
  DigitReader() = default;
  void Add(unsigned digit) {
    if (exact_) {
      if (whole_ < kSafe || whole_ <= (kExact - digit) / 10) {
        whole_ = whole_ * 10 + digit;
        return;
      }
      value_ = AsDouble(whole_);
      all_ = whole_;
      exact_ = false;
    }
    value_ = value_ * 10 + digit;
    all_ = all_ * 10 + digit;
  }
  // Adds the digits from p on, up to end or the first other character, and
  // returns where they stop. A value of at most 15 digits is below 2^53, so
  // the first 15 digits need no check of the range; the rest go through Add.
  const char16_t* AddDigits(const char16_t* p, const char16_t* const end) {
    if (exact_) {
      const char16_t* const start = p;
      const char16_t* const stop = end - p > kUncheckedDigits - count_ ? p + (kUncheckedDigits - count_) : end;
      std::uint64_t whole = whole_;
      for (; p != stop; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - u'0';
        if (digit > 9) break;
        whole = whole * 10 + digit;
      }
      whole_ = whole;
      count_ += static_cast<int>(p - start);
      if (p != stop) return p;
    }
    while (p != end && IsDigit(*p)) Add(*p++ - u'0');
    return p;
  }
  double Value() const { return exact_ ? AsDouble(whole_) : value_; }
  bool Exact() const { return exact_; }
  std::uint64_t Whole() const { return whole_; }
  // Every digit added, as one integer (wrapping beyond 19 digits).
  std::uint64_t All() const { return exact_ ? whole_ : all_; }

 private:
  static constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  static constexpr std::uint64_t kSafe = (kExact - 9) / 10;         // any digit fits
  static constexpr int kUncheckedDigits = 15;  // 10^15 < 2^53
  std::uint64_t whole_ = 0;
  std::uint64_t all_ = 0;  // every digit, kept from where whole_ stops being exact
  int count_ = 0;          // digits that went into whole_ without a check
  double value_ = 0;
  bool exact_ = true;
};

}  // namespace

PlainNumber ReadPlainNumber(const char16_t* p, const char16_t* const end) {
  PlainNumber out;
  const bool negative = p != end && *p == u'-';
  if (p != end && (*p == u'-' || *p == u'+')) out.sign = *p++;
  DigitReader reader;
  const char16_t* const digitsStart = p;
  p = reader.AddDigits(p, end);
  std::ptrdiff_t digits = p - digitsStart;
  int places = -1;
  if (p != end && *p == u'.') {
    ++p;
    // Up to 22 places: the powers of ten up to 10^22 are exact doubles.
    const char16_t* const fractionStart = p;
    p = reader.AddDigits(p, end - p > 22 ? p + 22 : end);
    places = static_cast<int>(p - fractionStart);
    digits += places;
  }
  out.end = p;
  out.allDigits = reader.All();
  out.intDigits = static_cast<int>(digits - (places > 0 ? places : 0));
  out.places = places;
  if (digits == 0 || (places < 0 && !reader.Exact())) return out;
  if (places < 0) {
    const auto value = static_cast<std::int64_t>(reader.Whole());
    out.i = negative ? -value : value;
    out.kind = JsonKind::Integer;
  } else {
    out.d = reader.Value() * (negative ? -1.0 : 1.0) / kPowersOfTen[places];
    out.kind = JsonKind::Double;
  }
  return out;
}

JsonKind ClassifyAndRead(std::u16string_view token, double& d, std::int64_t& i) {
  // The common shapes in one pass; anything else (exponents, blanks, raw
  // words) takes the general path.
  const PlainNumber plain = ReadPlainNumber(token.data(), token.data() + token.size());
  if (plain.kind != JsonKind::Raw && plain.end == token.data() + token.size()) {
    d = plain.d;
    i = plain.i;
    return plain.kind;
  }
  const JsonKind kind = ClassifyToken(token);
  if (kind == JsonKind::Double) d = ParseDouble(token);
  if (kind == JsonKind::Integer) i = ParseInteger(token);
  return kind;
}

double ParseDouble(std::u16string_view token) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  while (i < n && token[i] <= 32) ++i;
  bool negative = false;
  if (i < n && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
  DigitReader reader;
  while (i < n && IsDigit(token[i])) reader.Add(token[i++] - u'0');
  double divisor = 1;
  if (i < n && token[i] == u'.') {
    ++i;
    int places = 0;
    while (i < n && IsDigit(token[i])) {
      reader.Add(token[i++] - u'0');
      // The powers of ten are exact up to 10^22, as the repeated products are.
      if (++places <= 22) {
        divisor = kPowersOfTen[places];
      } else {
        divisor *= 10;
      }
    }
  }
  const double a = reader.Value();
  double value = a * (negative ? -1.0 : 1.0) / divisor;
  if (i < n && (token[i] == u'e' || token[i] == u'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (token[i] == u'+' || token[i] == u'-')) expNegative = token[i++] == u'-';
    double u = 0;
    while (i < n && IsDigit(token[i])) u = u * 10 + (token[i++] - u'0');
    const double scale = std::pow(10.0, u);
    value = expNegative ? value / scale : scale * value;
  }
  return value;
}

std::int64_t ParseInteger(std::u16string_view token) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  while (i < n && token[i] <= 32) ++i;
  bool negative = false;
  if (i < n && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
  std::int64_t a = 0;
  // Below 2^53 the double steps are exact: integer steps give the same value.
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  while (i < n && IsDigit(token[i])) {
    const int d = token[i++] - u'0';
    if (a >= 0 && a <= (kExact - d) / 10) {
      a = a * 10 + d;
    } else {
      a = TruncateToInt64(static_cast<double>(a) * 10 + d);
    }
  }
  return negative ? TruncateToInt64(-static_cast<double>(a)) : a;
}

void UnescapeInPlace(std::u16string& text, bool decodeUnicode) {
  std::size_t r = text.find(u'\\');
  if (r == std::u16string::npos) return;
  std::size_t w = r;  // text[0, w) is final; text[r, ...) still to read
  const std::size_t n = text.size();
  while (r < n) {
    const char16_t c = text[r];
    if (c != u'\\' || r + 1 >= n) {
      text[w++] = c;
      ++r;
      continue;
    }
    const char16_t e = text[r + 1];
    switch (e) {
      case u'\\': case u'/': case u'"': text[w++] = e; r += 2; continue;
      case u'b': text[w++] = u'\b'; r += 2; continue;
      case u't': text[w++] = u'\t'; r += 2; continue;
      case u'n': text[w++] = u'\n'; r += 2; continue;
      case u'r': text[w++] = u'\r'; r += 2; continue;
      case u'f': text[w++] = u'\f'; r += 2; continue;
      case u'u':
        if (decodeUnicode && r + 5 < n) {
          const int high = HexPair(text[r + 2], text[r + 3]);
          const int low = HexPair(text[r + 4], text[r + 5]);
          text[w++] = static_cast<char16_t>(high * 256 + low);
          r += 6;
          continue;
        }
        break;
      default:
        break;
    }
    // Kept as it is; the character after the backslash is read afresh.
    text[w++] = c;
    ++r;
  }
  text.resize(w);
}

}  // namespace tovrel::detail
