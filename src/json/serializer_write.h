// The text writer of the serializer (serializer.h): a kernel (kernels.h),
// built twice from this text, once plain and once for the vector unit.
// Included by the kernel units only, after kernel_includes.h, inside nothing.
#if !defined(TOVREL_KERNEL)
#error "a kernel header: included by the kernel units only"
#endif

namespace tovrel::detail::TOVREL_KERNEL {
namespace {

// The literal of a number or raw token: its ASCII characters (all but raw
// tokens, which may be any text: those are in text).
struct Literal {
  PackedNumber::Spelling spelling;
  std::string_view ascii;
  const TextBlock* text = nullptr;
};
// (Integers made from their value are written by Output::Integer, not from
// a literal.)
TOVREL_KERNEL_FN void ReadLiteral(const JsonNode* node, Literal& out) {
  switch (FormOf(node)) {
    case kFormDoubleValue: out.ascii = SpellDouble(node->value.d, out.spelling); break;
    case kFormPacked: out.ascii = PackedNumber{node->value.digits, node->shape}.Spell(out.spelling); break;
    case kFormText: out.text = node->value.text; break;
    default: break;
  }
}

#if TOVREL_KERNEL_VECTOR
// One bit for each of the 16 bytes of b that needs an escape.
TOVREL_KERNEL_FN inline unsigned EscapeBits(__m128i b) {
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\\')));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, _mm_set1_epi8('/')));
  // \b \t \n and \f \r: 0x08 to 0x0D but 0x0B.
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(_mm_sub_epi8(b, _mm_set1_epi8(0x08)), _mm_set1_epi8(5)),
                                     _mm_sub_epi8(b, _mm_set1_epi8(0x08)));
  hit = _mm_or_si128(hit, _mm_andnot_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(0x0B)), low));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The characters up to the first one that needs an escape, from p on.
template <typename InT>
TOVREL_KERNEL_FN std::size_t PlainRun(const InT* p, std::size_t n) {
  std::size_t i = 0;
#if TOVREL_KERNEL_VECTOR
  if constexpr (sizeof(InT) == 1) {
    for (; i + 16 <= n; i += 16) {
      const unsigned bits = EscapeBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
      if (bits) return i + static_cast<unsigned>(__builtin_ctz(bits));
    }
  } else if constexpr (sizeof(InT) == 2) {
    for (; i + 8 <= n; i += 8) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(b, _mm_set1_epi16('"')), _mm_cmpeq_epi16(b, _mm_set1_epi16('\\')));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi16(b, _mm_set1_epi16('/')));
      // 0x08 to 0x0D (the unsigned distance from 0x08 is at most 5) but 0x0B.
      const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(b, _mm_set1_epi16(0x08)), _mm_set1_epi16(5)),
                                          _mm_setzero_si128());
      hit = _mm_or_si128(hit, _mm_andnot_si128(_mm_cmpeq_epi16(b, _mm_set1_epi16(0x0B)), low));
      const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (bits) return i + static_cast<unsigned>(__builtin_ctz(bits)) / 2;
    }
  }
#endif
  while (i < n && EscapeOf(static_cast<char16_t>(static_cast<std::make_unsigned_t<InT>>(p[i]))) == 0) ++i;
  return i;
}

// The count of decimal digits of v: from its bit length, an estimate that
// is exact or one too many, then one comparison.
TOVREL_KERNEL_FN std::size_t DigitCount(std::uint64_t v) {
  static constexpr std::uint64_t kPowers[20] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000,
                                                10000000000000000000u};
  const int bits = 64 - __builtin_clzll(v | 1);
  const auto t = static_cast<std::size_t>((bits * 1233) >> 12);  // bits * log10(2), 0 to 19
  return t + 1 - ((v | 1) < kPowers[t] ? 1 : 0);
}

// A growing output of characters written through a pointer, into a buffer
// of its own (the spare one when it is free) that grows by reallocation
// (which moves a large block's pages instead of copying them, and fills
// nothing), appended to the string at the end in one copy: the string is
// allocated once, at its final length.
//
// A text whose length can be counted beforehand (see FinalLength) and that
// outgrows the spare buffer is written into the string itself instead, from
// then on: the string is made at the counted length and what the buffer
// holds is copied into it once. A long text then takes its own length in
// memory while it is written (not that twice over), and its fresh pages
// once.
struct FinalLength {
  const JsonNode* node;
  bool indent;
  bool escape;
};

template <typename CharT>
class Output {
 public:
  TOVREL_KERNEL_FN explicit Output(std::basic_string<CharT>& s, const FinalLength* whole = nullptr)
      : s_(s), whole_(whole), head_(TakeSpare()) {
    if (head_) {
      begin_ = p_ = Data();
      end_ = begin_ + head_->bytes / sizeof(CharT);
    } else {
      Grow(kFirst);
    }
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  TOVREL_KERNEL_FN ~Output() { GiveBack(head_); }

  // Appends what was written to the string (or, written there, ends it).
  TOVREL_KERNEL_FN void Finish() {
    if (intoString_) {
      s_.resize(stringStart_ + static_cast<std::size_t>(p_ - begin_));
    } else {
      s_.append(begin_, static_cast<std::size_t>(p_ - begin_));
    }
  }

  // Room for n more characters where the next one goes.
  TOVREL_KERNEL_FN CharT* Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) Grow(n);
    return p_;
  }
  TOVREL_KERNEL_FN void Put(char c) {
    *Room(1) = static_cast<CharT>(c);
    ++p_;
  }
  TOVREL_KERNEL_FN void Ascii(std::string_view text) {
    Copy(Room(text.size()), text.data(), text.size());
    p_ += text.size();
  }
  TOVREL_KERNEL_FN void Repeat(CharT c, std::size_t n) {
    CharT* out = Room(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = c;
    p_ += n;
  }
  // The decimal digits of n, '-' first when it is negative.
  TOVREL_KERNEL_FN void Integer(std::int64_t n) {
    std::uint64_t v = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::size_t len = DigitCount(v);
    CharT* out = Room(len + (n < 0));
    if (n < 0) *out++ = CharT('-');
    CharT* p = out + len;
    // Eight digits at a time while they are more, then the rest in 32-bit
    // arithmetic (cheaper divisions), four and two at a time.
    while (v >= 100000000) {
      const auto eight = static_cast<std::uint32_t>(v % 100000000);
      v /= 100000000;
      p -= 8;
      Four(eight / 10000, p);
      Four(eight % 10000, p + 4);
    }
    auto w = static_cast<std::uint32_t>(v);
    if (w >= 10000) {
      p -= 4;
      Four(w % 10000, p);
      w /= 10000;
    }
    if (w >= 100) {
      p -= 2;
      Two(w % 100, p);
      w /= 100;
    }
    if (w >= 10) {
      Two(w, p - 2);
    } else {
      p[-1] = static_cast<CharT>('0' + w);
    }
    p_ = out + len;
  }
  // A member name with its quotes and the colon after it: ASCII without
  // escapes in one copy.
  TOVREL_KERNEL_FN void PlainName(const char* name, std::size_t n) {
    CharT* out = Room(n + 3);
    out[0] = CharT('"');
    Copy(out + 1, name, n);
    out[n + 1] = CharT('"');
    out[n + 2] = CharT(':');
    p_ = out + n + 3;
  }
  // Characters of either width, as they are or with escapes.
  template <typename InT>
  TOVREL_KERNEL_FN void Chars(const InT* in, std::size_t n, bool escape) {
    if (!escape) {
      Copy(Room(n), in, n);
      p_ += n;
      return;
    }
#if TOVREL_KERNEL_VECTOR
    if constexpr (sizeof(InT) == 1) {
      EscapedBytes(reinterpret_cast<const unsigned char*>(in), n);
      return;
    }
#endif
    std::size_t i = 0;
    while (i < n) {
      const std::size_t run = PlainRun(in + i, n - i);
      const bool escaped = i + run < n;
      CharT* w = Room(run + (escaped ? 2 : 0));
      Copy(w, in + i, run);
      i += run;
      p_ = w + run;
      if (!escaped) break;
      p_[0] = CharT('\\');
      p_[1] = static_cast<CharT>(EscapeOf(static_cast<char16_t>(static_cast<std::make_unsigned_t<InT>>(in[i]))));
      p_ += 2;
      ++i;
    }
  }

 private:
#if TOVREL_KERNEL_VECTOR
  // Bytes with escapes, sixteen at a time: each block is stored whole (room
  // is taken for the most the text can become, and a block more), then the
  // write goes on after its first character that needs an escape, replaced
  // by the escape.
  TOVREL_KERNEL_FN void EscapedBytes(const unsigned char* in, std::size_t n) {
    CharT* w = Room(2 * n + 16);
    std::size_t i = 0;
    while (i + 16 <= n) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const unsigned bits = EscapeBits(b);
      if constexpr (sizeof(CharT) == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), b);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(b, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(b, _mm_setzero_si128()));
      }
      if (bits == 0) {
        w += 16;
        i += 16;
        continue;
      }
      const unsigned k = static_cast<unsigned>(__builtin_ctz(bits));
      w += k;
      i += k;
      w[0] = CharT('\\');
      w[1] = static_cast<CharT>(EscapeOf(in[i]));
      w += 2;
      ++i;
    }
    for (; i < n; ++i) {
      const char second = EscapeOf(in[i]);
      if (second) {
        w[0] = CharT('\\');
        w[1] = static_cast<CharT>(second);
        w += 2;
      } else {
        *w++ = static_cast<CharT>(in[i]);
      }
    }
    p_ = w;
  }
#endif
  // The two digits of x (below 100) at out.
  TOVREL_KERNEL_FN static void Two(std::uint32_t x, CharT* out) {
    if constexpr (sizeof(CharT) == 1) {
      std::memcpy(out, &kDigitPairs.pair[2 * x], 2);
    } else {
      out[0] = static_cast<CharT>(kDigitPairs.pair[2 * x]);
      out[1] = static_cast<CharT>(kDigitPairs.pair[2 * x + 1]);
    }
  }
  // The four digits of x (below 10000) at out.
  TOVREL_KERNEL_FN static void Four(std::uint32_t x, CharT* out) {
    Two(x / 100, out);
    Two(x % 100, out + 2);
  }
  template <typename InT>
  TOVREL_KERNEL_FN static void Copy(CharT* out, const InT* in, std::size_t n) {
    if constexpr (sizeof(InT) == sizeof(CharT)) {
      // Short texts (most member names) in two overlapping fixed-size
      // copies instead of a call.
      const std::size_t bytes = n * sizeof(CharT);
      if (bytes >= 8 && bytes <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(reinterpret_cast<char*>(out) + bytes - 8, reinterpret_cast<const char*>(in) + bytes - 8, 8);
      } else if (bytes >= 4 && bytes < 8) {
        std::memcpy(out, in, 4);
        std::memcpy(reinterpret_cast<char*>(out) + bytes - 4, reinterpret_cast<const char*>(in) + bytes - 4, 4);
      } else if (bytes) {
        std::memcpy(out, in, bytes);
      }
    } else {
#if TOVREL_KERNEL_VECTOR
      if constexpr (sizeof(InT) == 1 && sizeof(CharT) == 2) {
        Widen(out, reinterpret_cast<const unsigned char*>(in), n);
        return;
      }
#endif
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<CharT>(static_cast<std::make_unsigned_t<InT>>(in[i]));
    }
  }
#if TOVREL_KERNEL_VECTOR
  // Bytes widened to code units, eight at a time; the last eight (or four)
  // overlap the ones before them instead of a loop over the rest.
  TOVREL_KERNEL_FN static void Widen(CharT* out, const unsigned char* in, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    if (n >= 8) {
      std::size_t i = 0;
      for (; i + 8 < n; i += 8) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
      }
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + n - 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 8), _mm_unpacklo_epi8(b, zero));
    } else if (n >= 4) {
      std::uint32_t first, last;
      std::memcpy(&first, in, 4);
      std::memcpy(&last, in + n - 4, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)), zero));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 4),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(last)), zero));
    } else {
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<CharT>(in[i]);
    }
  }
#endif
  // Room for n more characters at p_. A small buffer grows eightfold, so
  // that a long text soon has a block of its own, whose pages a reallocation
  // moves and which are touched only as they are written; a large one
  // doubles.
  TOVREL_KERNEL_FN [[gnu::noinline]] void Grow(std::size_t n) {
    const auto used = static_cast<std::size_t>(p_ - begin_);
    if (intoString_) {
      GrowString(used + n);
      return;
    }
    if (whole_ && (used + n) * sizeof(CharT) > kSpareLimit) {
      WriteIntoString(used, n);
      return;
    }
    const auto size = static_cast<std::size_t>(end_ - begin_);
    const std::size_t step = size * sizeof(CharT) < kEightfoldBelow ? size * 8 : size * 2;
    const std::size_t wanted = step > used + n ? step : used + n;
    if (wanted > (PTRDIFF_MAX - sizeof(BufferHead)) / sizeof(CharT)) throw std::bad_alloc();
    void* grown = std::realloc(head_, sizeof(BufferHead) + wanted * sizeof(CharT));
    if (!grown) throw std::bad_alloc();
    head_ = static_cast<BufferHead*>(grown);
    head_->bytes = wanted * sizeof(CharT);
    begin_ = Data();
    p_ = begin_ + used;
    end_ = begin_ + wanted;
  }
  TOVREL_KERNEL_FN CharT* Data() const { return reinterpret_cast<CharT*>(head_ + 1); }

  // From now on into the string, made at the whole text's length (the
  // buffer goes back as the spare).
  TOVREL_KERNEL_FN void WriteIntoString(std::size_t used, std::size_t n) {
    const std::size_t length = SerializedSize(whole_->node, whole_->indent, whole_->escape);
    const std::size_t at = s_.size();
    s_.resize(at + (length > used + n ? length : used + n));
    std::memcpy(s_.data() + at, begin_, used * sizeof(CharT));
    GiveBack(head_);
    head_ = nullptr;
    intoString_ = true;
    stringStart_ = at;
    begin_ = s_.data() + at;
    p_ = begin_ + used;
    end_ = s_.data() + s_.size();
  }
  // More room in the string (only if the count fell short of the text).
  TOVREL_KERNEL_FN void GrowString(std::size_t wanted) {
    const auto used = static_cast<std::size_t>(p_ - begin_);
    s_.resize(stringStart_ + (wanted > 2 * used ? wanted : 2 * used));
    begin_ = s_.data() + stringStart_;
    p_ = begin_ + used;
    end_ = s_.data() + s_.size();
  }

  static constexpr std::size_t kFirst = 4096 / sizeof(CharT);
  static constexpr std::size_t kEightfoldBelow = 256 * 1024;

  std::basic_string<CharT>& s_;
  const FinalLength* whole_;  // how to count the whole text, when it can be
  bool intoString_ = false;   // writing into s_ from stringStart_ on
  std::size_t stringStart_ = 0;
  BufferHead* head_;
  CharT* begin_ = nullptr;
  CharT* p_ = nullptr;
  CharT* end_ = nullptr;
};

TOVREL_KERNEL_FN bool Plain(const TextBlock* text) { return text && (text->flags & TextBlock::kPlain); }

// Where the text goes. Both sinks take ASCII and the tree's texts; the
// UTF-16 one widens narrow texts, the GBK one converts wide texts (narrow
// texts are ASCII, the same bytes in GBK). Escapes are ASCII and are put in
// before the conversion, as they would be into UTF-16.
// What both sinks do alike; Sink gives the text of the tree's texts.
template <typename Sink, typename CharT>
class SinkBase {
 public:
  TOVREL_KERNEL_FN explicit SinkBase(std::basic_string<CharT>& out, const FinalLength* whole = nullptr)
      : out_(out, whole) {}
  TOVREL_KERNEL_FN void Finish() { out_.Finish(); }
  TOVREL_KERNEL_FN void Text(const TextBlock* text, bool escape) {
    Self().Text(TextView(text), escape && !Plain(text));
  }
  // A number's literal (or a raw token's).
  TOVREL_KERNEL_FN void Number(const JsonNode* node) {
    if (FormOf(node) == kFormIntValue) {
      out_.Integer(node->value.i);
      return;
    }
    Literal literal;
    ReadLiteral(node, literal);
    if (!literal.ascii.empty()) {
      out_.Ascii(literal.ascii);
    } else if (literal.text) {
      Self().Text(TextView(literal.text), false);
    }
  }
  TOVREL_KERNEL_FN void Name(const TextBlock* name, bool escape) {
    if (name && !name->wide && (!escape || Plain(name))) {
      out_.PlainName(name->bytes(), name->size);
      return;
    }
    Char('"');
    Text(name, escape);
    Ascii("\":");
  }
  TOVREL_KERNEL_FN void Char(char c) { out_.Put(c); }
  TOVREL_KERNEL_FN void Ascii(std::string_view s) { out_.Ascii(s); }
  TOVREL_KERNEL_FN void Tabs(int depth) { out_.Repeat(CharT('\t'), static_cast<std::size_t>(depth)); }

 protected:
  Output<CharT> out_;

 private:
  TOVREL_KERNEL_FN Sink& Self() { return static_cast<Sink&>(*this); }
};

class WideSink : public SinkBase<WideSink, char16_t> {
 public:
  using SinkBase::SinkBase;
  using SinkBase::Text;
  TOVREL_KERNEL_FN void Text(TextView text, bool escape) {
    if (text.wide()) {
      out_.Chars(text.units().data(), text.size(), escape);
    } else {
      out_.Chars(text.narrow().data(), text.size(), escape);
    }
  }
};

class GbkSink : public SinkBase<GbkSink, char> {
 public:
  using SinkBase::SinkBase;
  using SinkBase::Text;
  TOVREL_KERNEL_FN void Text(TextView text, bool escape) {
    if (!text.wide()) {
      out_.Chars(text.narrow().data(), text.size(), escape);
      return;
    }
    // Converted first, then escaped: the conversion keeps ASCII as it is,
    // and every other character becomes a lead byte and a second byte that
    // may look like ASCII (a backslash) but is no character of its own.
    WideToGbk(text.units(), converted_);
    const std::string& gbk = converted_;
    // Without a byte that looks like a character to escape, as it is.
    if (!escape || PlainRun(gbk.data(), gbk.size()) == gbk.size()) {
      out_.Chars(gbk.data(), gbk.size(), false);
      return;
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < gbk.size();) {
      const auto b = static_cast<unsigned char>(gbk[i]);
      if (b >= 0x80) {
        i += IsGbkLead(b) && i + 1 < gbk.size() ? 2 : 1;
        continue;
      }
      if (EscapeOf(b) != 0) {
        out_.Chars(gbk.data() + run, i - run, false);
        const char escaped[2] = {'\\', EscapeOf(b)};
        out_.Chars(escaped, 2, false);
        run = i + 1;
      }
      ++i;
    }
    out_.Chars(gbk.data() + run, gbk.size() - run, false);
  }

 private:
  std::string converted_;  // the GBK form of the last text beyond ASCII, its storage reused
};

// The count of characters of text that are written with an escape.
template <typename InT>
TOVREL_KERNEL_FN std::size_t EscapeCount(const InT* p, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = PlainRun(p, n); i < n; i += 1 + PlainRun(p + i + 1, n - i - 1)) ++count;
  return count;
}

// Counts what WideSink would write.
class CountSink {
 public:
  TOVREL_KERNEL_FN void Text(const TextBlock* text, bool escape) { Text(TextView(text), escape && !Plain(text)); }
  TOVREL_KERNEL_FN void Integer(std::int64_t n) {
    size_ += (n < 0) + DigitCount(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
  }
  TOVREL_KERNEL_FN void Number(const JsonNode* node) {
    switch (FormOf(node)) {
      case kFormIntValue: Integer(node->value.i); break;
      case kFormPacked: size_ += PackedNumber{node->value.digits, node->shape}.Length(); break;
      case kFormText: Text(TextView(node->value.text), false); break;
      case kFormDoubleValue: {
        Literal literal;
        ReadLiteral(node, literal);
        size_ += literal.ascii.size();
        break;
      }
      default: break;
    }
  }
  TOVREL_KERNEL_FN void Name(const TextBlock* name, bool escape) {
    Text(name, escape);
    size_ += 3;
  }
  TOVREL_KERNEL_FN void Char(char) { ++size_; }
  TOVREL_KERNEL_FN void Ascii(std::string_view s) { size_ += s.size(); }
  TOVREL_KERNEL_FN void Tabs(int depth) { size_ += static_cast<std::size_t>(depth); }
  TOVREL_KERNEL_FN void Text(TextView text, bool escape) {
    if (!escape) {
      size_ += text.size();
    } else if (text.wide()) {
      size_ += text.size() + EscapeCount(text.units().data(), text.size());
    } else {
      size_ += text.size() + EscapeCount(text.narrow().data(), text.size());
    }
  }
  TOVREL_KERNEL_FN std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

template <typename Sink, typename Text>
TOVREL_KERNEL_FN void WriteString(Sink& out, Text text, bool escape) {
  out.Char('"');
  out.Text(text, escape);
  out.Char('"');
}

template <typename Sink>
TOVREL_KERNEL_FN void WriteScalar(const JsonNode* node, Sink& out, bool escape) {
  switch (node->kind) {
    case JsonKind::Null: out.Ascii("null"); break;
    case JsonKind::Boolean: out.Ascii(FormOf(node) != kFormEmpty && node->value.b ? "true" : "false"); break;
    case JsonKind::String: WriteString(out, FormOf(node) == kFormText ? node->value.text : nullptr, escape); break;
    default: out.Number(node); break;
  }
}

TOVREL_KERNEL_FN bool IsOpenable(const JsonNode* node) { return IsContainer(node) && HasChildList(node); }

// An open container of the walk: its children, either the block of a parse
// (the first child and the distance between two) or the editable lists.
struct Frame {
  const char* base;        // the first child, or (stride 0) the list of children
  TextBlock* const* keys;  // the names of a linked object's members
  std::uint32_t stride;    // the distance between two children of a block; 0 for the lists
  std::uint32_t count;
  std::uint32_t next;
  bool isArray;

  const JsonNode* Child(std::uint32_t k) const {
    return stride ? reinterpret_cast<const JsonNode*>(base + static_cast<std::size_t>(k) * stride)
                  : reinterpret_cast<JsonNode* const*>(base)[k];
  }
  const TextBlock* Key(std::uint32_t k) const {
    return stride ? reinterpret_cast<const Member*>(base + static_cast<std::size_t>(k) * stride)->key : keys[k];
  }
};

TOVREL_KERNEL_FN [[gnu::always_inline]] inline Frame FrameOf(const JsonNode* node) {
  Frame f{nullptr, nullptr, 0, 0, 0, node->kind == JsonKind::Array};
  if (FormOf(node) == kFormInline) {
    if (f.isArray) {
      f.base = reinterpret_cast<const char*>(node->value.items->nodes());
      f.stride = sizeof(JsonNode);
      f.count = node->value.items->count;
    } else {
      f.base = reinterpret_cast<const char*>(node->value.members->members());
      f.stride = sizeof(Member);
      f.count = node->value.members->count;
    }
  } else if (f.isArray) {
    f.base = reinterpret_cast<const char*>(node->value.list->items);
    f.count = static_cast<std::uint32_t>(node->value.list->count);
  } else {
    SettleMembers(node->value.table);
    f.base = reinterpret_cast<const char*>(node->value.table->order.items);
    f.keys = node->value.table->keys;
    f.count = static_cast<std::uint32_t>(node->value.table->count);
  }
  return f;
}

// The containers above the one being written, each with the index of its
// next child: the first few in place, deeper ones on the heap. (A container's
// frame is made again from its node when the walk comes back to it: two
// words go onto the stack instead of a whole frame.)
class FrameStack {
 public:
  struct Entry {
    const JsonNode* node;
    std::uint32_t next;
  };
  TOVREL_KERNEL_FN bool empty() const { return size_ == 0; }
  TOVREL_KERNEL_FN void Push(const JsonNode* node, std::uint32_t next) {
    if (size_ < kInPlace) {
      inPlace_[size_].node = node;
      inPlace_[size_].next = next;
    } else {
      deeper_.push_back(Entry{node, next});
    }
    ++size_;
  }
  TOVREL_KERNEL_FN Entry Pop() {
    --size_;
    if (size_ < kInPlace) return inPlace_[size_];
    const Entry entry = deeper_.back();
    deeper_.pop_back();
    return entry;
  }

 private:
  static constexpr std::size_t kInPlace = 32;
  Entry inPlace_[kInPlace];
  std::vector<Entry> deeper_;
  std::size_t size_ = 0;
};

// What opening a container writes.
template <typename Sink>
TOVREL_KERNEL_FN void Open(Sink& out, bool isArray, bool indent) {
  if (isArray) {
    out.Char('[');
  } else {
    out.Char('{');
    if (indent) out.Ascii("\r\n");
  }
}

// The text of root and everything under it, iteratively (an explicit stack
// instead of recursion, so depth costs no machine stack). The container
// being written is kept in `cur`, apart from the stack.
template <typename Sink>
TOVREL_KERNEL_FN void Walk(const JsonNode* root, Sink& out, bool indent, bool escape) {
  if (!root) return;
  if (!IsOpenable(root)) {
    if (!IsContainer(root)) WriteScalar(root, out, escape);
    return;
  }
  FrameStack stack;
  const JsonNode* curNode = root;
  Frame cur = FrameOf(root);
  int depth = 1;
  Open(out, cur.isArray, indent);
  for (;;) {
    // The children in order, until one of them opens a container of its own.
    bool opened = false;
    while (cur.next < cur.count) {
      const std::uint32_t k = cur.next++;
      const JsonNode* child = cur.Child(k);
      if (cur.isArray) {
        if (k > 0) out.Char(',');
      } else {
        if (k > 0) {
          out.Char(',');
          if (indent) out.Ascii("\r\n");
        }
        if (indent) out.Tabs(depth);
        out.Name(cur.Key(k), escape);
      }
      if (!IsContainer(child)) {
        WriteScalar(child, out, escape);
        continue;
      }
      if (!HasChildList(child)) continue;  // nothing at all for a container without its lists
      const Frame inner = FrameOf(child);
      if (inner.count == 0) {
        // Empty: what opening and closing it would write.
        if (inner.isArray) {
          out.Ascii("[]");
        } else {
          out.Char('{');
          if (indent) {
            out.Ascii("\r\n");
            out.Tabs(depth);
          }
          out.Char('}');
        }
        continue;
      }
      stack.Push(curNode, cur.next);
      curNode = child;
      cur = inner;
      ++depth;
      Open(out, cur.isArray, indent);
      opened = true;
      break;
    }
    if (opened) continue;
    --depth;
    if (cur.isArray) {
      out.Char(']');
    } else {
      if (indent && cur.count > 0) out.Ascii("\r\n");
      if (indent && depth > 0) out.Tabs(depth);
      out.Char('}');
    }
    if (stack.empty()) break;
    const FrameStack::Entry outer = stack.Pop();
    curNode = outer.node;
    cur = FrameOf(outer.node);
    cur.next = outer.next;
  }
}

}  // namespace

TOVREL_KERNEL_FN std::size_t SerializedSize(const JsonNode* node, bool indent, bool escape) {
  CountSink count;
  Walk(node, count, indent, escape);
  return count.size();
}

TOVREL_KERNEL_FN void WriteWide(const JsonNode* node, std::u16string& out, bool indent, bool escape) {
  if (!node) return;
  // The counting walk counts what the UTF-16 text holds.
  const FinalLength whole{node, indent, escape};
  WideSink sink(out, &whole);
  Walk(node, sink, indent, escape);
  sink.Finish();
}

TOVREL_KERNEL_FN void WriteGbk(const JsonNode* node, std::string& out, bool indent, bool escape) {
  if (!node) return;
  GbkSink sink(out);
  Walk(node, sink, indent, escape);
  sink.Finish();
}

TOVREL_KERNEL_FN bool NeedsEscapes(TextView text) {
  return text.wide() ? PlainRun(text.units().data(), text.size()) < text.size()
                     : PlainRun(text.narrow().data(), text.size()) < text.size();
}

}  // namespace tovrel::detail::TOVREL_KERNEL
