// The settings window's layout: its size and place, and the six controls with
// their identifiers, kinds, captions and pixel geometry.
//
// Control positions are left and top within the window's client area and
// sizes are width x height, all in pixels, so that the live window reads them
// back exactly. The window's size is its outer size. Plain constant data:
// usable from any thread.
#pragma once

namespace tovrel::settings {

inline constexpr const wchar_t* kWindowTitle = L"Tovrel 设置";
inline constexpr int kWindowX = 50;
inline constexpr int kWindowY = 50;
inline constexpr int kWindowWidth = 504;
inline constexpr int kWindowHeight = 304;

// The dialog font, the system's own dialog face.
inline constexpr const wchar_t* kFontFace = L"MS Shell Dlg";
inline constexpr int kFontPoints = 9;

enum ControlId : int {
  kSendModeCaptionId = 1001,
  kPlainTextChoiceId = 1002,
  kMarkdownChoiceId = 1003,
  kTemplateCaptionId = 1004,
  kTemplateFieldId = 1005,
  kSaveButtonId = 1006,
};

enum class ControlKind { kLabel, kRadioButton, kEditBox, kPushButton };

struct ControlLayout {
  ControlId id;
  ControlKind kind;
  const wchar_t* caption;
  int x;
  int y;
  int width;
  int height;
  // The template caption, field and save button: shown and hidden together,
  // hidden while the send mode is plain text.
  bool templateControl;
};

// In tab and creation order. The two radio buttons form one group.
inline constexpr ControlLayout kControls[] = {
    {kSendModeCaptionId, ControlKind::kLabel, L"发送模式", 24, 16, 120, 32, false},
    {kPlainTextChoiceId, ControlKind::kRadioButton, L"纯文本", 152, 16, 104, 32, false},
    {kMarkdownChoiceId, ControlKind::kRadioButton, L"Markdown", 272, 16, 104, 32, false},
    {kTemplateCaptionId, ControlKind::kLabel, L"模版ID", 24, 64, 120, 32, true},
    {kTemplateFieldId, ControlKind::kEditBox, L"", 24, 104, 312, 40, true},
    {kSaveButtonId, ControlKind::kPushButton, L"设置", 344, 112, 80, 32, true},
};

// The message box after a save.
inline constexpr const wchar_t* kMessageTitle = L"Tovrel";
inline constexpr const wchar_t* kSavedText = L"保存成功~";
inline constexpr const wchar_t* kSaveFailedText = L"保存失败：无法写入config.ini";

}  // namespace tovrel::settings
