#include "json/tokens.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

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

namespace {

// One pass over a token: 0 not a number, 1 a number without point, exponent
// letter or later sign (Integer), 2 a number with one (Double).
template <typename CharT>
int NumberShape(std::basic_string_view<CharT> token) {
  if (token.empty()) return 0;
  bool point = false, exponent = false, sign = false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const auto c = static_cast<char16_t>(static_cast<std::make_unsigned_t<CharT>>(token[i]));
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

template <typename CharT>
bool Equals(std::basic_string_view<CharT> token, std::string_view word) {
  if (token.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (token[i] != static_cast<CharT>(word[i])) return false;
  }
  return true;
}

template <typename CharT>
JsonKind Classify(std::basic_string_view<CharT> token) {
  if (token.empty()) return JsonKind::Raw;
  const CharT first = token[0];
  if (first == 'n' && Equals(token, "null")) return JsonKind::Null;
  if ((first == 't' && Equals(token, "true")) || (first == 'f' && Equals(token, "false"))) return JsonKind::Boolean;
  switch (NumberShape(token)) {
    case 1: return JsonKind::Integer;
    case 2: return JsonKind::Double;
    default: return JsonKind::Raw;
  }
}

}  // namespace

JsonKind ClassifyToken(std::u16string_view token) { return Classify(token); }
JsonKind ClassifyToken(std::string_view token) { return Classify(token); }

namespace {

// Digits read as a = a * 10 + digit in double arithmetic. While a stays below
// 2^53 every step is exact, so integer arithmetic gives the same value and is
// used until then.
class DigitReader {
  // whole_ stays below 2^53 while it is used: the signed conversion, one
  // instruction where the unsigned one takes several, gives the same value.
  static double AsDouble(std::uint64_t v) { return static_cast<double>(static_cast<std::int64_t>(v)); }

 public:
  void Add(unsigned digit) {
    nonZero_ |= digit != 0;
    if (exact_) {
      if (whole_ < kSafe || whole_ <= (kExact - digit) / 10) {
        whole_ = whole_ * 10 + digit;
        return;
      }
      value_ = AsDouble(whole_);
      exact_ = false;
    }
    value_ = value_ * 10 + digit;
  }
  double Value() const { return exact_ ? AsDouble(whole_) : value_; }
  bool NonZero() const { return nonZero_; }

 private:
  static constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  static constexpr std::uint64_t kSafe = (kExact - 9) / 10;  // any digit fits
  std::uint64_t whole_ = 0;
  double value_ = 0;
  bool exact_ = true;
  bool nonZero_ = false;
};

// The number that the characters [begin, end) of an ASCII literal of the
// shape ReadDouble reads (digits, a point, an exponent) denote, rounded to
// the nearest double; the sign is negative's. For the literals whose plain
// arithmetic goes out of range on the way (see ReadDouble).
template <typename Token>
double NearestDouble(const Token& token, std::size_t begin, std::size_t end, bool negative) {
  // The literal in ASCII, its exponent cut to eight digits: beyond those the
  // number is out of range either way (0 or infinity by its sign).
  std::string ascii;
  ascii.reserve(end - begin);
  std::size_t expDigits = 0;
  bool inExponent = false;
  for (std::size_t i = begin; i < end; ++i) {
    const char16_t c = token[i];
    if (c == u'e' || c == u'E') inExponent = true;
    if (inExponent && c >= u'0' && c <= u'9') {
      if (expDigits == 0 && c == u'0') continue;  // leading zeros of the exponent
      if (++expDigits > 8) {
        const bool smaller = ascii.find('-', ascii.find('e')) != std::string::npos;
        const double value = smaller ? 0.0 : HUGE_VAL;
        return negative ? -value : value;
      }
    }
    ascii.push_back(static_cast<char>(c == u'E' ? u'e' : c));
  }
  if (!ascii.empty() && ascii.back() == 'e') ascii.push_back('0');
  if (!ascii.empty() && (ascii.back() == '-' || ascii.back() == '+')) ascii.push_back('0');
  if (!ascii.empty() && ascii[0] == '.') ascii.insert(ascii.begin(), '0');
  double value = 0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small: which, the position of the first digit that
    // is not 0 tells, with the exponent.
    long long exponent = 0;
    const std::size_t e = ascii.find('e');
    if (e != std::string::npos)
      std::from_chars(ascii.data() + e + 1 + (ascii[e + 1] == '+'), ascii.data() + ascii.size(), exponent);
    const std::size_t point = ascii.find('.');
    const std::size_t digitsEnd = e == std::string::npos ? ascii.size() : e;
    const std::size_t intEnd = point == std::string::npos ? digitsEnd : point;
    const std::size_t first = ascii.find_first_of("123456789");
    const long long magnitude =
        first < intEnd ? static_cast<long long>(intEnd - first) : -static_cast<long long>(first - intEnd - 1);
    value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

namespace {

template <typename CharT>
char16_t At(std::basic_string_view<CharT> token, std::size_t i) {
  return static_cast<char16_t>(static_cast<std::make_unsigned_t<CharT>>(token[i]));
}

template <typename CharT>
double ReadDouble(std::basic_string_view<CharT> text) {
  struct {
    std::basic_string_view<CharT> t;
    char16_t operator[](std::size_t i) const { return At(t, i); }
  } const token{text};
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && token[i] <= 32) ++i;
  bool negative = false;
  if (i < n && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
  const std::size_t start = i;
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
  double u = 0;
  if (i < n && (token[i] == u'e' || token[i] == u'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (token[i] == u'+' || token[i] == u'-')) expNegative = token[i++] == u'-';
    while (i < n && IsDigit(token[i])) u = u * 10 + (token[i++] - u'0');
    const double scale = std::pow(10.0, u);
    value = expNegative ? value / scale : scale * value;
  }
  // Where the plain arithmetic goes out of range on the way (an accumulator
  // or a power of ten beyond the doubles), it gives no number at all (0
  // times infinity, infinity over infinity), or infinity or 0 for a number
  // that is neither: such a literal reads as the double nearest to the
  // number it denotes (infinity beyond the range, a subnormal below it).
  if (!std::isfinite(value) || (value == 0 && reader.NonZero())) {
    value = reader.NonZero() ? NearestDouble(token, start, i, negative) : (negative ? -0.0 : 0.0);
  }
  return value;
}

template <typename CharT>
std::int64_t ReadInteger(std::basic_string_view<CharT> text) {
  struct {
    std::basic_string_view<CharT> t;
    char16_t operator[](std::size_t i) const { return At(t, i); }
  } const token{text};
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && token[i] <= 32) ++i;
  bool negative = false;
  if (i < n && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
  std::int64_t a = 0;
  // Below 2^53 the double steps are exact: integer steps give the same value.
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  while (i < n && IsDigit(token[i])) {
    const int d = token[i++] - u'0';
    if (a <= (kExact - d) / 10) {
      a = a * 10 + d;
    } else {
      // Past the 64-bit range the magnitude stays at its largest.
      a = TruncateToInt64(static_cast<double>(a) * 10 + d);
    }
  }
  return negative ? TruncateToInt64(-static_cast<double>(a)) : a;
}

}  // namespace

namespace {

// A decimal literal as its sign, its significant digits (no leading or
// trailing zeros; none for zero) and the power of ten of the last of them.
struct Decimal {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
  bool operator==(const Decimal&) const = default;
};

// Reads [sign] digits [. digits] [(e|E) [sign] digits], with at least one
// digit before the exponent; false for anything else.
bool ReadDecimal(std::string_view text, Decimal& out) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
  long long places = 0;
  bool any = false, point = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    if (point) ++places;
    if (c != '0' || !out.digits.empty()) out.digits.push_back(c);
  }
  if (!any) return false;
  long long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= n) return false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (exponent < 1000000000000LL) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (i != n) return false;
  out.exponent = exponent - places;
  while (!out.digits.empty() && out.digits.back() == '0') {
    out.digits.pop_back();
    ++out.exponent;
  }
  if (out.digits.empty()) out.exponent = 0;
  return true;
}

}  // namespace

bool DenotesOtherNumber(std::string_view literal, std::string_view other) {
  Decimal a, b;
  if (!ReadDecimal(literal, a)) return false;
  return !ReadDecimal(other, b) || !(a == b);
}

namespace {

template <typename CharT>
bool BeyondInt64(std::basic_string_view<CharT> text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && At(text, i) <= 32) ++i;
  bool negative = false;
  if (i < n && (At(text, i) == u'+' || At(text, i) == u'-')) negative = At(text, i++) == u'-';
  while (i < n && At(text, i) == u'0') ++i;
  std::size_t end = i;
  while (end < n && IsDigit(At(text, end))) ++end;
  if (end - i != 19) return end - i > 19;
  const char* const limit = negative ? "9223372036854775808" : "9223372036854775807";
  for (std::size_t k = 0; k < 19; ++k) {
    const auto c = static_cast<char>(At(text, i + k));
    if (c != limit[k]) return c > limit[k];
  }
  return false;
}

}  // namespace

bool IsBeyondInt64(std::u16string_view token) { return BeyondInt64(token); }
bool IsBeyondInt64(std::string_view token) { return BeyondInt64(token); }

double ParseDouble(std::u16string_view token) { return ReadDouble(token); }
double ParseDouble(std::string_view token) { return ReadDouble(token); }
std::int64_t ParseInteger(std::u16string_view token) { return ReadInteger(token); }
std::int64_t ParseInteger(std::string_view token) { return ReadInteger(token); }

namespace {

// The character of each escape letter, or 0.
struct UnescapeTable {
  char16_t character[128] = {};
  constexpr UnescapeTable() {
    for (const EscapePair& pair : kEscapePairs) character[static_cast<unsigned char>(pair.letter)] = pair.character;
  }
};
constexpr UnescapeTable kUnescapes;

template <typename CharT>
void UnescapeInto(std::basic_string_view<CharT> text, bool decodeUnicode, std::u16string& out) {
  const auto at = [&](std::size_t i) { return At(text, i); };
  out.clear();
  const std::size_t n = text.size();
  out.reserve(n);
  std::size_t r = 0;
  while (r < n) {
    // The run up to the next backslash, as it is.
    std::size_t run = r;
    while (run < n && text[run] != CharT('\\')) ++run;
    const std::size_t at0 = out.size();
    out.resize(at0 + (run - r));
    for (std::size_t k = r; k < run; ++k) out[at0 + (k - r)] = at(k);
    r = run;
    if (r >= n) break;
    if (r + 1 >= n) {
      out.push_back(u'\\');
      break;
    }
    const char16_t e = at(r + 1);
    if (e < 128 && kUnescapes.character[e] != 0) {
      out.push_back(kUnescapes.character[e]);
      r += 2;
      continue;
    }
    if (e == u'u' && decodeUnicode && r + 5 < n) {
      const int high = HexPair(at(r + 2), at(r + 3));
      const int low = HexPair(at(r + 4), at(r + 5));
      out.push_back(static_cast<char16_t>(high * 256 + low));
      r += 6;
      continue;
    }
    // Kept as it is; the character after the backslash is read afresh.
    out.push_back(u'\\');
    ++r;
  }
}

}  // namespace

void Unescape(std::u16string_view text, bool decodeUnicode, std::u16string& out) {
  UnescapeInto(text, decodeUnicode, out);
}
void Unescape(std::string_view text, bool decodeUnicode, std::u16string& out) {
  UnescapeInto(text, decodeUnicode, out);
}

void UnescapeInPlace(std::u16string& text, bool decodeUnicode) {
  if (text.find(u'\\') == std::u16string::npos) return;
  std::u16string out;
  UnescapeInto(std::u16string_view(text), decodeUnicode, out);
  text = std::move(out);
}

}  // namespace tovrel::detail
