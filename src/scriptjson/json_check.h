// A strict check that a UTF-16 text is one JSON text (RFC 8259): one value
// with optional white space (space, tab, CR, LF) around it; objects, arrays,
// double-quoted strings with the JSON escapes only and no raw control
// characters, numbers without leading zeros or a leading plus, true, false,
// null. Nothing else: no comments, single quotes, identifiers, trailing commas.
//
// ScriptJson runs this before it lets the engine evaluate a text that came
// from outside (a host reply): text that passes can only build a value.
//
// Iterative, so deep nesting cannot exhaust the native stack. Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel::detail {

struct JsonCheck {
  bool ok = false;
  // Where the check stopped when it failed: an offset into the text.
  std::size_t errorOffset = 0;
  // The value is a single string: its decoded content.
  bool isString = false;
  std::u16string stringValue;
  // With a member name asked for and the value an object: whether it has a
  // member of that name (its name compared after decoding escapes), and where
  // the value of the last such member lies in the text, [memberBegin,
  // memberEnd). The last, because a script engine evaluating the object keeps
  // the last of equal names.
  bool hasMember = false;
  std::size_t memberBegin = 0;
  std::size_t memberEnd = 0;
};

JsonCheck CheckJsonText(std::u16string_view text, std::u16string_view memberName = {});

}  // namespace tovrel::detail
