// The "::"-separated fields of a broadcast or template-reply command, and the
// template parameters made from them.
//
// A command is its word ("发群聊", "发好友" or "返回") followed by at least
// eight fields:
//   1 title, 2 first data text, 3 second data text,
//   4 keyboard layout (rows separated by the two characters \ and n, labels
//     within a row by commas), 5 button data, one per label, comma-separated,
//   6 visited label, 7 action type and 8 style of the first button.
// Parts after the eighth are ignored. Texts are GBK. Thread-safe: pure
// functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

inline constexpr std::size_t kBroadcastFieldCount = 8;

// text with the first occurrence of word removed, split at "::" (a trailing
// "::" adds no field, a doubled one adds an empty field). Fewer than
// kBroadcastFieldCount parts mean too few fields.
std::vector<std::string> BroadcastCommand(std::string_view text, std::string_view word);

// The six key/value texts of the template parameters: "title", title + CR LF
// + space, "data1", data1 + CR LF + space, "data2", data2 + CR LF + space.
std::vector<std::string> MarkdownParams(std::string_view title, std::string_view data1, std::string_view data2);

// The eight fields by name, as every command that takes them reads them.
struct BroadcastFields {
  std::string title;
  std::string data1;
  std::string data2;
  std::string layout;
  std::string buttonData;
  std::string visitedLabel;
  std::string actionType;
  std::string style;
};

// BroadcastCommand's first eight fields; nothing when there are fewer.
std::optional<BroadcastFields> ParseBroadcastFields(std::string_view text, std::string_view word);

// MarkdownParams of the fields' title and data texts.
std::vector<std::string> MarkdownParams(const BroadcastFields& fields);

}  // namespace tovrel
