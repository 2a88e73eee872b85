// The settings window as a native dialog built in memory.
//
// The dialog template carries the controls' classes, captions and styles with
// the system's dialog font; at WM_INITDIALOG the window and every control are
// placed in pixels from the layout table, since dialog units scale with the
// font. The dialog's `this` lives in DWLP_USER and every message goes to a
// member handler. Captions and the fields use the wide-character functions;
// the values in config.ini stay GBK.
#include "plugin/settings_window.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "commands/broadcast/archive_names.h"
#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/last_broadcast.h"
#include "commands/broadcast_limits.h"
#include "commands/data_folder.h"
#include "commands/send_mode.h"
#include "platform/codepage.h"
#include "platform/ini.h"
#include "plugin/settings_files.h"
#include "plugin/settings_window_layout.h"

namespace tovrel {
namespace {

using settings::ControlKind;
using settings::ControlLayout;
using settings::kControls;
using settings::LimitField;

// The fields of 群发设置: where each is kept and what it may hold.
struct LimitSetting {
  LimitField control;
  const char* key;  // in [群发]
  LimitRange range;
  std::uint32_t defaultValue;
  std::uint32_t BroadcastLimits::*value;
};
constexpr LimitSetting kLimitSettings[] = {
    {settings::kRetryLimitField, kRetryLimitKey, kRetryLimitRange, kDefaultRetryLimitSeconds,
     &BroadcastLimits::retryLimitSeconds},
    {settings::kMaxWorkersField, kMaxWorkersKey, kMaxWorkersRange, kDefaultMaxWorkers, &BroadcastLimits::maxWorkers},
    {settings::kRecallWindowField, kRecallWindowKey, kRecallWindowRange, kDefaultRecallWindowSeconds,
     &BroadcastLimits::recallWindowSeconds},
};

// A text with blanks filled in, as swprintf fills them.
template <typename... Values>
std::wstring Format(const wchar_t* format, Values... values) {
  std::wstring text(2048, L'\0');  // a path of the ANSI functions and a sentence
  const int n = std::swprintf(text.data(), text.size(), format, values...);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// A DLGTEMPLATE with its items, laid out as DialogBoxIndirectParamW expects:
// a sequence of WORDs with every header aligned on a DWORD.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, const wchar_t* title, int points, const wchar_t* face, WORD items) {
    Dword(style);
    Dword(0);  // extended style
    words_.push_back(items);
    for (int i = 0; i < 4; ++i) words_.push_back(0);  // x, y, cx, cy: placed in pixels later
    words_.push_back(0);                              // no menu
    words_.push_back(0);                              // the predefined dialog class
    Text(title);
    words_.push_back(static_cast<WORD>(points));  // DS_SETFONT
    Text(face);
  }

  void Item(DWORD style, DWORD extendedStyle, WORD id, WORD classAtom, const wchar_t* caption) {
    Align();
    Dword(style);
    Dword(extendedStyle);
    for (int i = 0; i < 4; ++i) words_.push_back(0);  // placed in pixels later
    words_.push_back(id);
    words_.push_back(0xFFFF);
    words_.push_back(classAtom);
    Text(caption);
    words_.push_back(0);  // no creation data
  }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void Text(const wchar_t* text) {
    for (; *text != L'\0'; ++text) words_.push_back(static_cast<WORD>(*text));
    words_.push_back(0);
  }
  // The buffer starts DWORD-aligned (operator new), so an even WORD count is.
  void Align() {
    if (words_.size() % 2 != 0) words_.push_back(0);
  }

  std::vector<WORD> words_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

// The class and styles of each kind. The plain-text choice opens the radio
// group and the template caption after the Markdown choice closes it.
void AddControl(DialogTemplate& dialog, const ControlLayout& control) {
  DWORD style = WS_CHILD | (control.templateControl ? 0 : WS_VISIBLE);
  DWORD extendedStyle = 0;
  WORD atom = kStaticAtom;
  switch (control.kind) {
    case ControlKind::kLabel: style |= WS_GROUP | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX; break;
    case ControlKind::kRadioButton:
      style |= BS_AUTORADIOBUTTON;
      if (control.id == settings::kPlainTextChoiceId) style |= WS_GROUP | WS_TABSTOP;
      atom = kButtonAtom;
      break;
    case ControlKind::kEditBox:
      style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
      extendedStyle |= WS_EX_CLIENTEDGE;
      atom = kEditAtom;
      break;
    case ControlKind::kPushButton:
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      atom = kButtonAtom;
      break;
    case ControlKind::kGroupBox:
      style |= BS_GROUPBOX;
      atom = kButtonAtom;
      break;
  }
  dialog.Item(style, extendedStyle, static_cast<WORD>(control.id), atom, control.caption);
}

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

const wchar_t* AsWide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Opens a folder in the system's file manager, as a double click on it does
// (the shell's "open"). The shell, and COM for it, are loaded for the call
// only: linked in, they would load into every host process with the plug-in
// and run their start-up for every thread the plug-in starts. 0 when the
// folder opened; otherwise the shell's error (at most 32), or the system's
// when the shell could not be loaded.
// A function of a loaded library as the type it has.
template <typename Function>
Function FunctionOf(HMODULE library, const char* name) {
  if (library == nullptr) return nullptr;
  // Through a pointer to a function without arguments, which stands for any.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

unsigned OpenInFileManager(HWND owner, const wchar_t* folder) {
  using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  using InitializeFunction = HRESULT(WINAPI*)(void*, DWORD);
  using UninitializeFunction = void(WINAPI*)();
  constexpr DWORD kApartmentThreaded = 0x2;  // COINIT_APARTMENTTHREADED
  constexpr DWORD kNoOle1Dde = 0x4;          // COINIT_DISABLE_OLE1DDE
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  const auto execute = FunctionOf<ShellExecuteFunction>(shell, "ShellExecuteW");
  if (execute == nullptr) {
    const unsigned error = GetLastError();
    if (shell != nullptr) FreeLibrary(shell);
    return error != 0 ? error : ERROR_PROC_NOT_FOUND;
  }
  // The shell may hand the folder to an extension through COM, which wants
  // the thread in an apartment; a thread that is in one already stays so.
  HMODULE com = LoadLibraryW(L"ole32.dll");
  const auto initialize = FunctionOf<InitializeFunction>(com, "CoInitializeEx");
  const auto uninitialize = FunctionOf<UninitializeFunction>(com, "CoUninitialize");
  const bool entered = initialize != nullptr && uninitialize != nullptr &&
                       SUCCEEDED(initialize(nullptr, kApartmentThreaded | kNoOle1Dde));
  const auto result = reinterpret_cast<INT_PTR>(execute(owner, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL));
  if (entered) uninitialize();
  if (com != nullptr) FreeLibrary(com);
  FreeLibrary(shell);
  return result > 32 ? 0 : static_cast<unsigned>(result);
}

// One open settings window and its handlers.
class SettingsWindow {
 public:
  explicit SettingsWindow(PluginState& state) : state_(state) {}

  void Run() {
    constexpr DWORD kStyle =
        DS_SETFONT | DS_MODALFRAME | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    DialogTemplate dialog(kStyle, settings::kWindowTitle, settings::kFontPoints, settings::kFontFace,
                          static_cast<WORD>(std::size(kControls)));
    for (const ControlLayout& control : kControls) AddControl(dialog, control);
    // Without owner: the host's own windows stay usable; the call returns
    // when the window closes (or at once when it cannot be created).
    DialogBoxIndirectParamW(ThisModule(), dialog.get(), nullptr, &SettingsWindow::DialogProc,
                            reinterpret_cast<LPARAM>(this));
  }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<SettingsWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    // No exception may unwind through the system's message dispatch.
    try {
      return self->Handle(dialog, message, wParam);
    } catch (...) {
      return FALSE;
    }
  }

  INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam) {
    switch (message) {
      case WM_INITDIALOG:
        dialog_ = dialog;
        Place();
        CheckRadioButton(dialog_, settings::kPlainTextChoiceId, settings::kMarkdownChoiceId,
                         settings::kPlainTextChoiceId);
        OnCreated();
        ShowLimits();
        ShowLastBroadcast();
        // Focus goes to the selected choice. The dialog's default focus is its
        // first tab stop, the plain-text choice, and a radio button that gets
        // the focus while unselected may report a click: opening the window in
        // Markdown state must not switch it to plain text.
        SetFocus(GetDlgItem(dialog_, IsDlgButtonChecked(dialog_, settings::kMarkdownChoiceId)
                                         ? settings::kMarkdownChoiceId
                                         : settings::kPlainTextChoiceId));
        return FALSE;
      case WM_COMMAND: return Command(LOWORD(wParam), HIWORD(wParam));
      default: return FALSE;
    }
  }

  INT_PTR Command(WORD id, WORD code) {
    if (id == IDCANCEL) {  // Esc, Alt+F4, the close box
      EndDialog(dialog_, 0);
      return TRUE;
    }
    if (id == IDOK) {  // Enter: in a field of 群发设置, as 保存 there
      if (!InLimitField(GetFocus())) return FALSE;
      OnSaveLimitsClicked();
      return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
      case settings::kMarkdownChoiceId: OnMarkdownChosen(); return TRUE;
      case settings::kPlainTextChoiceId: OnPlainTextChosen(); return TRUE;
      case settings::kSaveButtonId: OnSaveClicked(); return TRUE;
      case settings::kSaveLimitsButtonId: OnSaveLimitsClicked(); return TRUE;
      case settings::kOpenReportsButtonId: OnOpenReportsClicked(); return TRUE;
      default: return FALSE;
    }
  }

  // Window created: the stored send mode decides the state, read as the
  // broadcasts read it; Markdown shows the template controls with the stored
  // template ID.
  void OnCreated() {
    if (ParseSendMode(ReadConfig(kSendModeSection, kSendModeKey, "")) != SendMode::kMarkdown) return;
    CheckRadioButton(dialog_, settings::kPlainTextChoiceId, settings::kMarkdownChoiceId, settings::kMarkdownChoiceId);
    ShowTemplateControls(true);
    SetFieldText(ReadConfig(kTemplateSection, kTemplateKey, ""));
  }

  // Markdown chosen: stored, the field reloaded from the file (unsaved typing
  // is dropped), and the send mode replaced.
  void OnMarkdownChosen() {
    WriteConfig(kSendModeSection, kSendModeKey, SendModeText(SendMode::kMarkdown));
    ShowTemplateControls(true);
    SetFieldText(ReadConfig(kTemplateSection, kTemplateKey, ""));
    state_.SetSendMode(SendMode::kMarkdown);
  }

  void OnPlainTextChosen() {
    WriteConfig(kSendModeSection, kSendModeKey, SendModeText(SendMode::kPlainText));
    ShowTemplateControls(false);
    state_.SetSendMode(SendMode::kPlainText);
  }

  // Save: the field's text, also an empty one, becomes the template ID. The
  // box says whether config.ini took it; the running plug-in uses it either way.
  void OnSaveClicked() {
    const std::string id = FieldText(settings::kTemplateFieldId);
    const bool written = WriteConfig(kTemplateSection, kTemplateKey, id);
    state_.SetTemplateId(id);
    SavedBox(written);
  }

  void SavedBox(bool written) const {
    MessageBoxW(dialog_, written ? settings::kSavedText : settings::kSaveFailedText, settings::kMessageTitle,
                MB_OK | (written ? 0 : MB_ICONWARNING));
  }

  // 群发设置 shows what config.ini holds, read as Enable reads it, and each
  // field's range beside it.
  void ShowLimits() {
    for (const LimitSetting& setting : kLimitSettings) {
      const std::uint32_t value = PositiveSetting(ReadConfig(kBroadcastSection, setting.key, ""), setting.defaultValue);
      SetDlgItemTextW(dialog_, setting.control.field, std::to_wstring(value).c_str());
      SetDlgItemTextW(dialog_, setting.control.hint,
                      Format(settings::kLimitHintFormat, setting.range.least, setting.range.most).c_str());
    }
  }

  void ShowLastBroadcast() {
    const std::string line = DescribeLastBroadcast(state_).line;
    SetDlgItemTextW(dialog_, settings::kLastBroadcastLineId, AsWide(GbkToWide(line)));
  }

  bool InLimitField(HWND window) const {
    for (const LimitSetting& setting : kLimitSettings) {
      if (window != nullptr && window == GetDlgItem(dialog_, setting.control.field)) return true;
    }
    return false;
  }

  // 保存 of 群发设置: every field must hold a whole number in its range, or
  // a box names the first that does not, with its range, and nothing is
  // saved. Otherwise all three go to config.ini and to the running plug-in
  // at once: a broadcast reads them at its start (the worker limit at each
  // worker's start). The box says whether config.ini took them; the running
  // plug-in uses them either way, as the template ID.
  void OnSaveLimitsClicked() {
    BroadcastLimits limits = state_.Limits();
    for (const LimitSetting& setting : kLimitSettings) {
      const std::optional<std::uint32_t> value = WholeNumberIn(FieldText(setting.control.field), setting.range);
      if (!value) {
        MessageBoxW(dialog_,
                    Format(settings::kLimitRefusedFormat, settings::CaptionOf(setting.control.caption),
                           setting.range.least, setting.range.most)
                        .c_str(),
                    settings::kMessageTitle, MB_OK | MB_ICONWARNING);
        HWND field = GetDlgItem(dialog_, setting.control.field);
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
        SendMessageW(field, EM_SETSEL, 0, -1);
        return;
      }
      limits.*setting.value = *value;
    }
    bool written = true;
    for (const LimitSetting& setting : kLimitSettings) {
      const std::uint32_t value = limits.*setting.value;
      written = WriteConfig(kBroadcastSection, setting.key, std::to_string(value)) && written;
      SetDlgItemTextW(dialog_, setting.control.field, std::to_wstring(value).c_str());  // as saved
    }
    state_.SetLimits(limits);
    SavedBox(written);
  }

  // 打开送达记录: the report folder in the system's file manager, or a box
  // that says why not.
  void OnOpenReportsClicked() {
    const std::string folder = ArchiveFolder(state_.DataFolder());
    if (folder.empty()) {
      MessageBoxW(dialog_, settings::kNoDataFolderText, settings::kMessageTitle, MB_OK | MB_ICONINFORMATION);
      return;
    }
    const std::u16string wide = GbkToWide(folder);
    const DWORD attributes = GetFileAttributesW(AsWide(wide));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      MessageBoxW(dialog_, Format(settings::kNoReportFolderFormat, AsWide(wide)).c_str(), settings::kMessageTitle,
                  MB_OK | MB_ICONINFORMATION);
      return;
    }
    const unsigned error = OpenInFileManager(dialog_, AsWide(wide));
    if (error != 0) {
      MessageBoxW(dialog_, Format(settings::kCannotOpenFolderFormat, AsWide(wide), error).c_str(),
                  settings::kMessageTitle, MB_OK | MB_ICONWARNING);
    }
  }

  void Place() {
    SetWindowPos(dialog_, nullptr, settings::kWindowX, settings::kWindowY, settings::kWindowWidth,
                 settings::kWindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const ControlLayout& control : kControls) {
      MoveWindow(GetDlgItem(dialog_, control.id), control.x, control.y, control.width, control.height, FALSE);
    }
  }

  void ShowTemplateControls(bool show) {
    for (const ControlLayout& control : kControls) {
      if (control.templateControl) ShowWindow(GetDlgItem(dialog_, control.id), show ? SW_SHOW : SW_HIDE);
    }
  }

  void SetFieldText(const std::string& gbk) {
    SetDlgItemTextW(dialog_, settings::kTemplateFieldId, AsWide(GbkToWide(gbk)));
  }

  std::string FieldText(int id) const {
    HWND field = GetDlgItem(dialog_, id);
    const int length = GetWindowTextLengthW(field);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int n = GetWindowTextW(field, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return WideToGbk(text);
  }

  // config.ini in the data folder; nothing before Init (commands/data_folder.h).
  std::string ConfigPath() const { return DataFilePath(state_.DataFolder(), kConfigFile); }

  std::string ReadConfig(const char* section, const char* key, const char* fallback) const {
    const std::string path = ConfigPath();
    return path.empty() ? std::string(fallback) : IniRead(path, section, key, fallback);
  }

  bool WriteConfig(const char* section, const char* key, const std::string& value) const {
    const std::string path = ConfigPath();
    return !path.empty() && IniWrite(path, section, key, value);
  }

  PluginState& state_;
  HWND dialog_ = nullptr;
};

}  // namespace

void ShowSettingsWindow(PluginState& state) noexcept {
  try {
    SettingsWindow window(state);
    window.Run();
  } catch (...) {
    // Out of memory while building the template: no window, nothing to undo.
  }
}

}  // namespace tovrel
