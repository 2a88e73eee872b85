// The entry points of one kernel (kernels.h), in the namespace TOVREL_KERNEL
// names; read once for each kernel (no include guard).
#if !defined(TOVREL_KERNEL)
#error "read with TOVREL_KERNEL naming a kernel"
#endif

namespace tovrel::detail::TOVREL_KERNEL {

// parser_scan.h
JsonParseStatus ScanText(JsonNode* target, std::u16string_view text, bool decodeUnicode, bool merge, ScanPath path,
                         std::size_t& offset, bool& needsConversion);
JsonParseStatus ScanText(JsonNode* target, std::string_view text, bool decodeUnicode, bool merge, ScanPath path,
                         std::size_t& offset, bool& needsConversion);
// serializer_write.h
std::size_t SerializedSize(const JsonNode* node, bool indent, bool escape);
void WriteWide(const JsonNode* node, std::u16string& out, bool indent, bool escape);
void WriteGbk(const JsonNode* node, std::string& out, bool indent, bool escape);
bool NeedsEscapes(TextView text);
// text_scan.h
bool IsAscii(std::u16string_view text);
bool IsAscii(std::string_view text);
bool SameChars(const char* ascii, const char16_t* units, std::size_t n);
void NarrowAsciiUnits(const char16_t* units, std::size_t n, char* out);

}  // namespace tovrel::detail::TOVREL_KERNEL
