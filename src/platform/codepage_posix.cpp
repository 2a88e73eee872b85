// Code page 936 through iconv, substituting what cannot be converted the way
// the Windows conversion does for the common cases: an invalid byte becomes
// '?' (one per byte), a character that GBK lacks becomes '?'.
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace tovrel {
namespace {

// iconv descriptors are not thread-safe; one converter per thread.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible; on an invalid or unconvertible sequence,
  // calls `substitute` with the output so far and skips `skip` input bytes.
  template <typename Substitute>
  std::string Run(const char* in, size_t inLen, size_t skip, Substitute substitute) {
    std::string out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a truncated sequence at the end).
        substitute(out);
        const size_t step = skip < left ? skip : left;
        src += step;
        left -= step;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::u16string GbkToWide(std::string_view gbk) {
  if (gbk.empty()) return {};
  thread_local Converter conv("UTF-16LE", "CP936");
  if (!conv.ok()) return {};
  const std::string bytes = conv.Run(gbk.data(), gbk.size(), 1, [](std::string& out) { out.append("?\0", 2); });
  std::u16string wide(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return wide;
}

std::string WideToGbk(std::u16string_view wide) {
  if (wide.empty()) return {};
  thread_local Converter conv("CP936", "UTF-16LE");
  if (!conv.ok()) return {};
  std::string bytes(wide.size() * 2, '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  // A lone surrogate or an unmappable character is skipped as one code unit.
  return conv.Run(bytes.data(), bytes.size(), 2, [](std::string& out) { out.push_back('?'); });
}

}  // namespace tovrel
