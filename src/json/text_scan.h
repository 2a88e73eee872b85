// The checks and copies of texts (text.h) that go eight code units (or
// sixteen bytes) at a time: a kernel (kernels.h), built twice from this text,
// once plain and once for the vector unit. Included by the kernel units only,
// after kernel_includes.h, inside nothing.
#if !defined(TOVREL_KERNEL)
#error "a kernel header: included by the kernel units only"
#endif

namespace tovrel::detail::TOVREL_KERNEL {

TOVREL_KERNEL_FN bool IsAscii(std::u16string_view text) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if TOVREL_KERNEL_VECTOR
  __m128i any = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  const __m128i beyond = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xFF80)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
  char16_t rest = 0;
  for (; i < n; ++i) rest |= p[i];
  return rest < 0x80;
}

TOVREL_KERNEL_FN bool IsAscii(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if TOVREL_KERNEL_VECTOR
  __m128i any = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  if (_mm_movemask_epi8(any) != 0) return false;
#endif
  unsigned char rest = 0;
  for (; i < n; ++i) rest |= static_cast<unsigned char>(p[i]);
  return rest < 0x80;
}

TOVREL_KERNEL_FN bool SameChars(const char* ascii, const char16_t* units, std::size_t n) {
  std::size_t i = 0;
#if TOVREL_KERNEL_VECTOR
  for (; i + 8 <= n; i += 8) {
    const __m128i widened =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ascii + i)), _mm_setzero_si128());
    const __m128i same = _mm_cmpeq_epi16(widened, _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)));
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  }
#endif
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(ascii[i]) != units[i]) return false;
  }
  return true;
}

TOVREL_KERNEL_FN void NarrowAsciiUnits(const char16_t* units, std::size_t n, char* out) {
  std::size_t i = 0;
#if TOVREL_KERNEL_VECTOR
  for (; i + 8 <= n; i += 8) {
    const __m128i packed =
        _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<char>(units[i]);
}

}  // namespace tovrel::detail::TOVREL_KERNEL
