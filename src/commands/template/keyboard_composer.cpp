#include "commands/template/keyboard_composer.h"

#include <cstddef>
#include <vector>

#include "commands/template/keyboard_builder.h"
#include "commands/text_rules.h"

namespace tovrel {
namespace {

constexpr std::string_view kRowSeparator = "\\n";  // backslash and n, typed as text
constexpr std::string_view kListSeparator = ",";

}  // namespace

std::string ComposeKeyboard(std::string_view layout, std::string_view dataList, std::string_view enterList) {
  KeyboardBuilder builder;
  const std::vector<std::string> data = SplitText(dataList, kListSeparator);
  std::vector<std::string> enter = SplitText(enterList, kListSeparator);
  enter.resize(data.size());  // surplus entries go, missing ones are empty

  std::size_t k = 0;
  for (const std::string& row : SplitText(layout, kRowSeparator)) {
    const std::vector<std::string> labels = SplitText(row, kListSeparator);
    if (labels.empty()) continue;  // an empty row opens no keyboard row
    for (const std::string& label : labels) {
      if (k >= data.size()) return builder.ToText();  // no data left: the rest is dropped
      ButtonOptions options;
      options.enter = TextToInteger(enter[k]);
      options.reply = 1;
      builder.AddButton(label, data[k], options);
      builder.NextButton();
      ++k;
    }
    builder.NewRow(false);
  }
  return builder.ToText();
}

std::string ApplyButtonOverrides(std::string_view keyboard, std::string_view visited, std::string_view typeText,
                                 std::string_view styleText) {
  std::string text = ReplaceFirst(keyboard, "\"style\":0", "\"style\":" + std::to_string(TextToInteger(styleText)));
  text = ReplaceFirst(text, "\"type\":2", "\"type\":" + std::to_string(TextToInteger(typeText)));
  return ReplaceFirst(text, "\"visited_label\":\"visited\"", "\"visited_label\":\"" + EscapeJsonText(visited) + "\"");
}

std::string CommandKeyboard(const BroadcastFields& fields) {
  constexpr std::string_view kEnterList = "1";  // only the first button enters
  return ApplyButtonOverrides(ComposeKeyboard(fields.layout, fields.buttonData, kEnterList), fields.visitedLabel,
                              fields.actionType, fields.style);
}

}  // namespace tovrel
