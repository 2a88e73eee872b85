// Fuzz target of the strict JSON check that decides which host replies the
// script engine may evaluate, held against a reference parser (nlohmann's,
// a test-only dependency).
//
// The input becomes a UTF-16 text: bytes that are valid UTF-8 are decoded
// (so the JSON corpus keeps its shape), any other input is read as UTF-16
// code units two bytes at a time (controls and unpaired surrogates included).
//
// Properties:
//  - the check never reads outside the text and always ends (ASan, timeout);
//  - where the text can be written as UTF-8, it accepts exactly what the
//    reference accepts. Known differences are left out: a \u escape of a
//    lone surrogate (the check lets it through, as the engine takes it; the
//    reference refuses it), a leading byte order mark (the reference skips
//    it, the check refuses it) and a raw U+0000 (the reference takes it for
//    the end of the text; the check must refuse it). A number beyond the
//    range of a double stops the reference with an error of its own: no
//    verdict then;
//  - a text that is one string: the decoded content is the reference's;
//  - an object's member "message" (the one a send's reply is read by): the
//    check finds it exactly when the reference has it, and the text it
//    points at, read by the reference, is the reference's value (the last of
//    equal names in both).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "scriptjson/json_check.h"

namespace {

// Strict UTF-8 to UTF-16: no overlong forms, no encoded surrogates, nothing
// above U+10FFFF. Nothing when the bytes are not UTF-8.
std::optional<std::u16string> FromUtf8(const std::string& bytes) {
  std::u16string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + extra >= bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return out;
}

// UTF-16 to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      return std::nullopt;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

// Whether the text may hold a \u escape of a surrogate (a backslash, u, and
// a code in D800..DFFF). Erring towards yes only leaves a case unchecked.
bool MayEscapeSurrogate(const std::u16string& text) {
  for (std::size_t i = 0; i + 3 < text.size(); ++i) {
    if (text[i] == u'\\' && text[i + 1] == u'u' && (text[i + 2] == u'd' || text[i + 2] == u'D')) {
      const char16_t c = text[i + 3];
      if ((c >= u'8' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text;
  if (auto decoded = FromUtf8(bytes)) {
    text = std::move(*decoded);
  } else {
    for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }

  const tovrel::detail::JsonCheck check = tovrel::detail::CheckJsonText(text);
  if (!check.ok && check.errorOffset > text.size()) __builtin_trap();
  const tovrel::detail::JsonCheck member = tovrel::detail::CheckJsonText(text, u"message");
  if (member.ok != check.ok) __builtin_trap();
  if (member.hasMember && (member.memberBegin > member.memberEnd || member.memberEnd > text.size())) __builtin_trap();

  // A raw U+0000 is JSON nowhere; the reference reads it as the end.
  if (text.find(u'\0') != std::u16string::npos) {
    if (check.ok) __builtin_trap();
    return 0;
  }
  const std::optional<std::string> utf8 = ToUtf8(text);
  if (!utf8 || (!text.empty() && text[0] == 0xFEFF)) return 0;
  bool reference = false;
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(*utf8);
    reference = true;
  } catch (const nlohmann::json::out_of_range&) {
    return 0;  // a number beyond the range of a double: the reference stops there, no verdict
  } catch (const nlohmann::json::parse_error&) {
  }
  if (check.ok != reference && !(check.ok && MayEscapeSurrogate(text))) __builtin_trap();

  if (check.ok && check.isString && value.is_string()) {
    const std::optional<std::u16string> expected = FromUtf8(value.get<std::string>());
    if (!expected || *expected != check.stringValue) __builtin_trap();
  }

  if (check.ok && reference && !MayEscapeSurrogate(text)) {
    const bool has = value.is_object() && value.contains("message");
    if (member.hasMember != has) __builtin_trap();
    if (has) {
      const std::optional<std::string> span =
          ToUtf8(text.substr(member.memberBegin, member.memberEnd - member.memberBegin));
      if (!span) __builtin_trap();
      nlohmann::json found;
      try {
        found = nlohmann::json::parse(*span);
      } catch (const nlohmann::json::exception&) {
        __builtin_trap();
      }
      if (found != value["message"]) __builtin_trap();
    }
  }
  return 0;
}
