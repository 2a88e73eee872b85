// The settings window's layout: its size and place, and its controls with
// their identifiers, kinds, captions and pixel geometry: the send mode and
// template ID in the upper half; below them the group 群发设置 with the
// broadcasts' three limits, the last broadcast and the report folder.
//
// Positions are left and top within the client area, sizes width x height,
// in pixels, so that the live window reads them back exactly; the window's
// size is its outer size. The table holds the window as it is with the
// template controls shown. While they are hidden (plain-text mode) the lower
// half moves up by kTemplateBand and the window is that much shorter, so no
// empty band is left where they stand. The lower half keeps the upper half's
// grid: rows and buttons as high as 设置, nothing beyond its right edge.
// Plain constant data: usable from any thread.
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
  kBroadcastGroupId = 1007,
  kRetryLimitCaptionId = 1008,
  kRetryLimitFieldId = 1009,
  kRetryLimitHintId = 1010,
  kMaxWorkersCaptionId = 1011,
  kMaxWorkersFieldId = 1012,
  kMaxWorkersHintId = 1013,
  kRecallWindowCaptionId = 1014,
  kRecallWindowFieldId = 1015,
  kRecallWindowHintId = 1016,
  kSaveLimitsButtonId = 1017,
  kLastBroadcastLineId = 1018,
  kOpenReportsButtonId = 1019,
};

enum class ControlKind { kLabel, kRadioButton, kEditBox, kPushButton, kGroupBox };

// Where a control stands: the send-mode row, the template controls (shown and
// hidden together, hidden while the send mode is plain text), or the lower
// half, which follows the template controls up and down.
enum class ControlBand { kSendMode, kTemplate, kLower };

struct ControlLayout {
  ControlId id;
  ControlKind kind;
  const wchar_t* caption;
  int x;
  int y;
  int width;
  int height;
  ControlBand band;
};

// From the send-mode row's bottom to the template controls' bottom: what the
// lower half moves up by while they are hidden.
inline constexpr int kTemplateBand = 96;
// The grid's row and button height, and its right edge (设置's).
inline constexpr int kRowHeight = 32;
inline constexpr int kRightEdge = 424;

// In tab and creation order. The two radio buttons form one group. The
// limits' captions and hints and the last broadcast's line get their texts
// when the window opens.
inline constexpr ControlLayout kControls[] = {
    {kSendModeCaptionId, ControlKind::kLabel, L"发送模式", 24, 16, 120, 32, ControlBand::kSendMode},
    {kPlainTextChoiceId, ControlKind::kRadioButton, L"纯文本", 152, 16, 104, 32, ControlBand::kSendMode},
    {kMarkdownChoiceId, ControlKind::kRadioButton, L"Markdown", 272, 16, 104, 32, ControlBand::kSendMode},
    {kTemplateCaptionId, ControlKind::kLabel, L"模版ID", 24, 64, 120, 32, ControlBand::kTemplate},
    {kTemplateFieldId, ControlKind::kEditBox, L"", 24, 104, 312, 40, ControlBand::kTemplate},
    {kSaveButtonId, ControlKind::kPushButton, L"设置", 344, 112, 80, 32, ControlBand::kTemplate},
    {kBroadcastGroupId, ControlKind::kGroupBox, L"群发设置", 24, 148, 400, 92, ControlBand::kLower},
    {kRetryLimitCaptionId, ControlKind::kLabel, L"", 36, 164, 84, 32, ControlBand::kLower},
    {kRetryLimitFieldId, ControlKind::kEditBox, L"", 120, 168, 52, 24, ControlBand::kLower},
    {kRetryLimitHintId, ControlKind::kLabel, L"", 176, 164, 48, 32, ControlBand::kLower},
    {kMaxWorkersCaptionId, ControlKind::kLabel, L"", 232, 164, 72, 32, ControlBand::kLower},
    {kMaxWorkersFieldId, ControlKind::kEditBox, L"", 304, 168, 52, 24, ControlBand::kLower},
    {kMaxWorkersHintId, ControlKind::kLabel, L"", 360, 164, 52, 32, ControlBand::kLower},
    {kRecallWindowCaptionId, ControlKind::kLabel, L"", 36, 200, 84, 32, ControlBand::kLower},
    {kRecallWindowFieldId, ControlKind::kEditBox, L"", 120, 204, 52, 24, ControlBand::kLower},
    {kRecallWindowHintId, ControlKind::kLabel, L"", 176, 200, 48, 32, ControlBand::kLower},
    {kSaveLimitsButtonId, ControlKind::kPushButton, L"保存", 332, 200, 80, 32, ControlBand::kLower},
    {kLastBroadcastLineId, ControlKind::kLabel, L"", 24, 244, 284, 32, ControlBand::kLower},
    {kOpenReportsButtonId, ControlKind::kPushButton, L"打开送达记录", 316, 244, 108, 32, ControlBand::kLower},
};

// A control's top and the window's height, with the template controls shown
// or hidden.
constexpr int TopOf(const ControlLayout& control, bool templateShown) {
  return control.band == ControlBand::kLower && !templateShown ? control.y - kTemplateBand : control.y;
}
constexpr int WindowHeight(bool templateShown) { return templateShown ? kWindowHeight : kWindowHeight - kTemplateBand; }

// The number fields of 群发设置, each with its caption and its hint, in the
// order of kLimitSettings (commands/broadcast_limits.h), whose keys are their
// captions.
struct LimitField {
  ControlId caption;
  ControlId field;
  ControlId hint;
};
inline constexpr LimitField kLimitFields[] = {
    {kRetryLimitCaptionId, kRetryLimitFieldId, kRetryLimitHintId},
    {kMaxWorkersCaptionId, kMaxWorkersFieldId, kMaxWorkersHintId},
    {kRecallWindowCaptionId, kRecallWindowFieldId, kRecallWindowHintId},
};

// The message box after a save.
inline constexpr const wchar_t* kMessageTitle = L"Tovrel";
inline constexpr const wchar_t* kSavedText = L"保存成功~";
inline constexpr const wchar_t* kSaveFailedText = L"保存失败：无法写入config.ini";
// A field of 群发设置 that holds no whole number in its range: its caption
// and range fill the blanks (%ls, %u, %u); nothing is saved.
inline constexpr const wchar_t* kLimitRefusedFormat = L"%ls必须是%u到%u之间的整数。\n\n设置没有保存。";
// A hint: the range (%u, %u).
inline constexpr const wchar_t* kLimitHintFormat = L"%u–%u";
// 打开送达记录 without a report folder yet (%ls: its path), before Init,
// and when the system cannot open it.
inline constexpr const wchar_t* kNoReportFolderFormat =
    L"还没有送达记录：文件夹 %ls 不存在。\n\n第一次群发时会建立它。";
inline constexpr const wchar_t* kNoDataFolderText = L"还没有送达记录：插件尚未初始化，没有数据目录。";
inline constexpr const wchar_t* kCannotOpenFolderFormat = L"无法打开文件夹 %ls（错误 %u）。";

}  // namespace tovrel::settings
