// KeyboardBuilder: the button keyboard of a Markdown template message, built
// button by button in a JsonDocument at content.rows[row].buttons[button].
//
// AddButton writes a button at the current position in this member order:
//   id, render_data.label, render_data.visited_label, render_data.style,
//   action.type, action.permission.type, [action.permission.specify_user_ids],
//   action.data, action.enter, action.reply, action.unsupport_tips
// and NextButton / SkipButton / NewRow move the position. ToText gives compact
// JSON without string escaping, so a slash in a button's data stays a slash.
// Every text that enters (SetButtonText) is stored JSON-escaped
// (EscapeJsonText, text_rules.h), so no label or data can end its string early
// or add a member: the keyboard is always valid JSON.
//
// Failures are not reported: a document that cannot grow leaves members out.
// Thread contract: one thread at a time per instance; Clone shares the root.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_document.h"

namespace tovrel {

// AddButton's optional arguments; each left out takes the stated default.
struct ButtonOptions {
  std::optional<std::int64_t> actionType;      // action.type; default 2
  std::optional<std::string> id;               // default: 12 random lower-case letters
  std::optional<std::int64_t> enter;           // action.enter is true exactly for 1; default 0
  std::optional<std::int64_t> reply;           // action.reply is true exactly for 1; default 0
  std::optional<std::int64_t> style;           // render_data.style; default 0
  std::optional<std::int64_t> permissionType;  // action.permission.type; default 2
  std::optional<std::string> userIds;          // comma-separated; specify_user_ids only when given
  std::optional<std::string> visitedLabel;     // default "visited"
  std::optional<std::string> unsupportedTips;  // default "不支持此操作"
};

class KeyboardBuilder {
 public:
  // A new builder: an empty object as the document, position (0, 0), no
  // per-row limit.
  KeyboardBuilder();
  ~KeyboardBuilder();  // releases the document
  KeyboardBuilder(const KeyboardBuilder&) = delete;
  KeyboardBuilder& operator=(const KeyboardBuilder&) = delete;

  // The document becomes an empty object again and the position (0, 0); the
  // per-row limit stays.
  void Reset();

  // A builder at the same position with the same limit, whose document shares
  // this one's root.
  std::unique_ptr<KeyboardBuilder> Clone() const;

  // Buttons per row before NextButton wraps; 0 or less: no limit.
  void SetButtonsPerRow(std::int32_t limit) { perRow_ = limit; }
  // 0 without a limit, else the limit less the current button index.
  std::int64_t RemainingInRow() const;

  // The whole keyboard, compact, strings not escaped again; "{}" when empty.
  std::string ToText() const;

  // Writes one button at the current position (overwriting what is there);
  // does not move the position.
  void AddButton(std::string_view label, std::string_view data, const ButtonOptions& options = {});

  // Set one member of the current button; key is a path below the button
  // (e.g. "render_data.label"). The text is stored JSON-escaped; the integer
  // as its low 32 bits, sign-extended.
  void SetButtonText(std::string_view key, std::string_view value);
  void SetButtonInteger(std::string_view key, std::int32_t value);
  void SetButtonLogical(std::string_view key, bool value);

  // The next button; with a limit, past it the first button of a new row:
  // true exactly when it wrapped.
  bool NextButton();
  // The next button, never wrapping.
  void SkipButton() { ++button_; }
  // A new row (button 0 of row + 1), and false; with onlyIfUsed at button 0
  // nothing happens, and true.
  bool NewRow(bool onlyIfUsed);

  std::int32_t row() const { return row_; }
  std::int32_t button() const { return button_; }

 private:
  std::string ButtonPath(std::string_view key) const;

  JsonDocument document_;
  std::int32_t row_ = 0;
  std::int32_t button_ = 0;
  std::int32_t perRow_ = 0;
};

}  // namespace tovrel
