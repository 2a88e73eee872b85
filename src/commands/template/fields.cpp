#include "commands/template/fields.h"

#include "commands/text_rules.h"

namespace tovrel {
namespace {

constexpr std::string_view kFieldSeparator = "::";
constexpr std::string_view kParamSuffix = "\r\n ";

std::string WithSuffix(std::string_view text) {
  std::string value(text);
  value.append(kParamSuffix);
  return value;
}

}  // namespace

std::vector<std::string> BroadcastCommand(std::string_view text, std::string_view word) {
  return SplitText(ReplaceFirst(text, word, ""), kFieldSeparator);
}

std::vector<std::string> MarkdownParams(std::string_view title, std::string_view data1, std::string_view data2) {
  return {"title", WithSuffix(title), "data1", WithSuffix(data1), "data2", WithSuffix(data2)};
}

std::optional<BroadcastFields> ParseBroadcastFields(std::string_view text, std::string_view word) {
  std::vector<std::string> f = BroadcastCommand(text, word);
  if (f.size() < kBroadcastFieldCount) return std::nullopt;
  return BroadcastFields{std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]),
                         std::move(f[4]), std::move(f[5]), std::move(f[6]), std::move(f[7])};
}

std::vector<std::string> MarkdownParams(const BroadcastFields& fields) {
  return MarkdownParams(fields.title, fields.data1, fields.data2);
}

}  // namespace tovrel
