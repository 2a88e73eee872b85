#include "commands/template/keyboard_builder.h"

#include "commands/template/random_letters.h"
#include "commands/text_rules.h"

namespace tovrel {
namespace {

constexpr std::int32_t kIdLength = 12;
constexpr std::int64_t kDefaultActionType = 2;
constexpr std::int64_t kDefaultPermissionType = 2;
constexpr const char* kDefaultVisitedLabel = "visited";
constexpr const char* kDefaultUnsupportedTips = "不支持此操作";

}  // namespace

KeyboardBuilder::KeyboardBuilder() { Reset(); }

KeyboardBuilder::~KeyboardBuilder() { document_.Clear(); }

void KeyboardBuilder::Reset() {
  document_.Parse();
  row_ = 0;
  button_ = 0;
}

std::unique_ptr<KeyboardBuilder> KeyboardBuilder::Clone() const {
  auto copy = std::make_unique<KeyboardBuilder>();
  copy->document_ = document_;
  copy->row_ = row_;
  copy->button_ = button_;
  copy->perRow_ = perRow_;
  return copy;
}

std::int64_t KeyboardBuilder::RemainingInRow() const {
  return perRow_ <= 0 ? 0 : static_cast<std::int64_t>(perRow_) - button_;
}

std::string KeyboardBuilder::ToText() const { return document_.ToText({}, false, false); }

std::string KeyboardBuilder::ButtonPath(std::string_view key) const {
  std::string path = "content.rows[" + std::to_string(row_) + "].buttons[" + std::to_string(button_) + "].";
  path.append(key);
  return path;
}

void KeyboardBuilder::SetButtonText(std::string_view key, std::string_view value) {
  document_.SetString(ButtonPath(key), EscapeJsonText(value));
}

void KeyboardBuilder::SetButtonInteger(std::string_view key, std::int32_t value) {
  document_.SetInteger(ButtonPath(key), value);
}

void KeyboardBuilder::SetButtonLogical(std::string_view key, bool value) {
  document_.SetBoolean(ButtonPath(key), value);
}

void KeyboardBuilder::AddButton(std::string_view label, std::string_view data, const ButtonOptions& options) {
  // The three integers count by their low 32 bits; enter and reply compare
  // the whole value with 1.
  auto low32 = [](std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); };
  SetButtonText("id", options.id ? *options.id : RandomLetters(kIdLength, LetterCase::kLower));
  SetButtonText("render_data.label", label);
  SetButtonText("render_data.visited_label", options.visitedLabel ? *options.visitedLabel : kDefaultVisitedLabel);
  SetButtonInteger("render_data.style", low32(options.style.value_or(0)));
  SetButtonInteger("action.type", low32(options.actionType.value_or(kDefaultActionType)));
  SetButtonInteger("action.permission.type", low32(options.permissionType.value_or(kDefaultPermissionType)));
  if (options.userIds) {
    const std::vector<std::string> ids = SplitText(*options.userIds, ",");
    for (std::size_t k = 0; k < ids.size(); ++k) {
      SetButtonText("action.permission.specify_user_ids[" + std::to_string(k) + "]", ids[k]);
    }
  }
  SetButtonText("action.data", data);
  SetButtonLogical("action.enter", options.enter.value_or(0) == 1);
  SetButtonLogical("action.reply", options.reply.value_or(0) == 1);
  SetButtonText("action.unsupport_tips", options.unsupportedTips ? *options.unsupportedTips : kDefaultUnsupportedTips);
}

bool KeyboardBuilder::NextButton() {
  ++button_;
  if (perRow_ > 0 && button_ >= perRow_) {
    button_ = 0;
    ++row_;
    return true;
  }
  return false;
}

bool KeyboardBuilder::NewRow(bool onlyIfUsed) {
  if (onlyIfUsed && button_ == 0) return true;
  button_ = 0;
  ++row_;
  return false;
}

}  // namespace tovrel
