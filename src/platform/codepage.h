// Conversion between GBK (code page 936) and UTF-16.
//
// GBK is the encoding of every text that crosses the plug-in's boundary; the
// JSON document and the Windows wide-character functions work in UTF-16. On
// Windows the conversion is the system's own (MultiByteToWideChar and
// WideCharToMultiByte with code page 936, no flags); natively it goes through
// tables built once from iconv's CP936, with the same substitutions for bytes
// and characters that the other side cannot express. ASCII passes straight
// through on both.
//
// Thread-safe: no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel {

inline constexpr unsigned kGbkCodePage = 936;

// The UTF-16 form of a GBK text. Invalid byte sequences become U+003F ('?')
// natively and whatever the system substitutes on Windows. An empty text, or a
// conversion the system refuses, gives an empty result.
std::u16string GbkToWide(std::string_view gbk);

// The same into out, whose storage is reused (for a caller that converts many
// short texts one after another).
void GbkToWide(std::string_view gbk, std::u16string& out);

// The GBK form of a UTF-16 text. Characters that GBK cannot express become the
// code page's default character ('?').
std::string WideToGbk(std::u16string_view wide);

// The same into out, whose storage is reused.
void WideToGbk(std::u16string_view wide, std::string& out);

// The UTF-8 form of a UTF-16 text (for files that others read as UTF-8). An
// unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view wide);

// UTF-8 to UTF-16; nothing when the text is not well-formed UTF-8 (a stray
// continuation byte, a sequence cut short or too long, a surrogate or a code
// beyond U+10FFFF).
std::optional<std::u16string> Utf8ToWide(std::string_view utf8);

}  // namespace tovrel
