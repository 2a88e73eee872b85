#include "commands/broadcast/send_reply.h"

#include "platform/codepage.h"
#include "scriptjson/json_check.h"

namespace tovrel {
namespace {

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The end of the JSON string that opens at `quote`, one past its closing
// quotation mark. REQUIRES: the text there is a valid JSON string.
std::size_t StringEnd(std::u16string_view text, std::size_t quote) {
  std::size_t i = quote + 1;
  while (text[i] != u'"') i += text[i] == u'\\' ? 2 : 1;
  return i + 1;
}

// The text a script engine gives a value that is a string, or a chain of
// one-element arrays around a string. REQUIRES: value is valid JSON.
// Nothing (false) for any other value.
bool ChainedString(std::u16string_view value, std::u16string& text) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == u'[' || IsWhite(value[i]))) ++i;
  if (i >= value.size() || value[i] != u'"') return false;
  const std::size_t end = StringEnd(value, i);
  // Valid JSON with nothing but closing brackets after the string: each
  // opened array holds this one element.
  for (std::size_t k = end; k < value.size(); ++k) {
    if (value[k] != u']' && !IsWhite(value[k])) return false;
  }
  text = detail::CheckJsonText(value.substr(i, end - i)).stringValue;
  return true;
}

bool IsIntegerLiteral(std::u16string_view value) {
  if (!value.empty() && value.front() == u'-') value.remove_prefix(1);
  if (value.empty()) return false;
  for (const char16_t c : value) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// The reply's member "id" as the report keeps it. REQUIRES: text is valid JSON.
std::string MessageId(std::u16string_view text) {
  const detail::JsonCheck check = detail::CheckJsonText(text, u"id");
  if (!check.hasMember) return {};
  const std::u16string_view value = text.substr(check.memberBegin, check.memberEnd - check.memberBegin);
  if (!value.empty() && value.front() == u'"') return WideToGbk(detail::CheckJsonText(value).stringValue);
  return IsIntegerLiteral(value) ? WideToGbk(value) : std::string();
}

// True when the reply's top-level member "code" is a number other than 0.
// REQUIRES: text is valid JSON.
bool NonZeroCode(std::u16string_view text) {
  const detail::JsonCheck check = detail::CheckJsonText(text, u"code");
  if (!check.hasMember) return false;
  const std::u16string_view value = text.substr(check.memberBegin, check.memberEnd - check.memberBegin);
  if (value.empty() || !(value.front() == u'-' || (value.front() >= u'0' && value.front() <= u'9'))) return false;
  // A JSON number is zero exactly when its digits before the exponent are.
  for (const char16_t c : value) {
    if (c == u'e' || c == u'E') break;
    if (c >= u'1' && c <= u'9') return true;
  }
  return false;
}

}  // namespace

SendReply ReadSendReply(std::string_view reply) {
  SendReply result;
  if (reply.empty()) return result;
  const std::u16string text = GbkToWide(reply);
  const detail::JsonCheck check = detail::CheckJsonText(text, u"message");
  if (!check.ok) return result;
  result.id = MessageId(text);
  result.refused = NonZeroCode(text);
  if (!check.hasMember) return result;
  const std::u16string_view value =
      std::u16string_view(text).substr(check.memberBegin, check.memberEnd - check.memberBegin);
  if (ChainedString(value, result.message)) {
    result.rateLimited = WideToGbk(result.message) == kRateLimitMessage;
  } else if (value != u"null") {
    result.message.assign(value.begin(), value.end());
  }
  if (result.rateLimited) result.refused = false;
  return result;
}

}  // namespace tovrel
