// The settings window on a real display, driven as a user drives it: real
// mouse clicks and typing, the message box's OK, then config.ini and the
// PluginState the window was shown for. The last tests open it through the
// real DLL's Setting export.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/registry.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/ini.h"
#include "plugin/ensure_folder.h"
#include "plugin/plugin_state.h"
#include "plugin/settings_window.h"
#include "plugin/settings_window_layout.h"
#include "plugin_module.h"
#include "plugin_session.h"
#include "settings_driver.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

using namespace tovrel::settings;
using settingstest::ClassOf;
using settingstest::Click;
using settingstest::PressKey;
using settingstest::PressKeys;
using settingstest::TextOf;
using settingstest::TypeText;
using settingstest::WaitUntil;
using settingstest::WindowThread;
using testsupport::Gbk;

constexpr const char* kAbsent = "<absent>";

// How long the call may take to return once the window is told to close. It
// takes a few milliseconds; a wait for a timer, a message box or the system
// (Wine's wait for a window manager is 2 s) would take seconds. The margin is
// for a machine busy with other tests.
constexpr std::int64_t kPromptReturnMs = 1500;

// Milliseconds from `start` (on the monotonic clock) to the call's return.
std::int64_t MsToReturn(const WindowThread& thread, std::int64_t start) { return (thread.ReturnTime() - start) / 1000; }

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::ExeDirectory() + L"\\settings_test_run";
    testsupport::RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
    state_.SetIdentity("Tovrel", "向全部群推送主动消息");
    state_.SetRunDirectory(Gbk(root_));
    tovrel::EnsureFolder(state_.DataFolder());
    config_ = state_.DataFolder() + "config.ini";
    // What Enable would have loaded; opening the window must not touch it.
    // (Markdown: what no stored file here makes the window show.)
    state_.SetSendMode(tovrel::SendMode::kMarkdown);
    state_.SetTemplateId("id-before");
  }
  void TearDown() override { testsupport::RemoveTree(root_); }

  // The window that `thread` shows, once it is on screen.
  HWND Open(WindowThread& thread) {
    HWND dialog = thread.WaitForDialog(kWindowTitle, settingstest::kOpenWaitMs);
    EXPECT_NE(dialog, nullptr) << "the settings window did not appear";
    return dialog;
  }
  // Esc, as a user closes it; ShowSettingsWindow must then return.
  void CloseWithEsc(WindowThread& thread) {
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(thread.WaitForReturn()) << "the settings window did not close on Esc";
  }

  std::string Stored(const char* section, const char* key) { return tovrel::IniRead(config_, section, key, kAbsent); }
  std::string StoredMode() { return Stored("发送模式", "发送模式"); }
  std::string StoredId() { return Stored("模版ID", "ID"); }

  static HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
  static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
  static std::wstring Field(HWND dialog) { return TextOf(Item(dialog, kTemplateFieldId)); }

  // Both choices and the three template controls as one observed state.
  // The choices, the template controls, and the lower half just below what
  // is shown: in plain text it takes the template controls' place and the
  // window is shorter by as much.
  static void ExpectMarkdownState(HWND dialog, bool markdown) {
    EXPECT_EQ(Checked(dialog, kMarkdownChoiceId), markdown);
    EXPECT_EQ(Checked(dialog, kPlainTextChoiceId), !markdown);
    for (int id : {kTemplateCaptionId, kTemplateFieldId, kSaveButtonId}) {
      EXPECT_EQ(IsWindowVisible(Item(dialog, id)) != FALSE, markdown) << "control " << id;
    }
    RECT window;
    GetWindowRect(dialog, &window);
    EXPECT_EQ(window.bottom - window.top, markdown ? 304 : 208);
    const RECT group = settingstest::ClientRectOf(Item(dialog, kBroadcastGroupId));
    const RECT above = settingstest::ClientRectOf(Item(dialog, markdown ? kTemplateFieldId : kPlainTextChoiceId));
    EXPECT_EQ(group.top - above.bottom, 4)
        << "群发设置 right below the " << (markdown ? "template" : "send-mode") << " row";
  }

  // Clicks a send-mode choice and waits until the window has that mode's
  // height. The window changes size with the mode, and as with a window that
  // has just appeared, a click in its first moments can be lost under Wine on
  // a bare X server: the driver then waits as long as a quick user would.
  static void Choose(HWND dialog, int choice) {
    Click(Item(dialog, choice));
    const int height = tovrel::settings::WindowHeight(choice == kMarkdownChoiceId);
    EXPECT_TRUE(WaitUntil([&] {
      RECT window;
      GetWindowRect(dialog, &window);
      return window.bottom - window.top == height;
    }));
    Sleep(settingstest::kSettleMs);
  }

  // Replaces the field's text by typing, as a user selects it and types over it.
  static void TypeIntoField(HWND dialog, const std::wstring& text) {
    Click(Item(dialog, kTemplateFieldId));
    PressKey(VK_END);
    PressKeys({VK_SHIFT, VK_HOME});
    PressKey(VK_DELETE);
    TypeText(text);
  }

  // Clicks Save, checks the box it shows, and presses its OK.
  static void SaveAndConfirm(HWND dialog, WindowThread& thread, const std::wstring& expectedText) {
    Click(Item(dialog, kSaveButtonId));
    Confirm(thread, expectedText);
  }

  // Checks the message box that the window shows now, and presses its OK.
  static void Confirm(WindowThread& thread, const std::wstring& expectedText) {
    HWND box = thread.WaitForDialog(kMessageTitle);
    ASSERT_NE(box, nullptr) << "no message box";
    std::wstring texts;
    int buttons = 0;
    for (HWND child : settingstest::Children(box)) {
      if (ClassOf(child) == L"Button") ++buttons;
      if (ClassOf(child) == L"Static") texts += TextOf(child);
    }
    EXPECT_EQ(texts, expectedText);
    EXPECT_EQ(buttons, 1) << "a single button";
    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(ok, nullptr);
    Click(ok);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the message box did not close on OK";
    // The window is active again; as after a window appears, a click in its
    // first moments can be lost under Wine on a bare X server.
    Sleep(settingstest::kSettleMs);
  }

  // Replaces a field's text by typing, as TypeIntoField does.
  static void TypeInto(HWND dialog, int id, const std::wstring& text) {
    Click(Item(dialog, id));
    PressKey(VK_END);
    PressKeys({VK_SHIFT, VK_HOME});
    PressKey(VK_DELETE);
    TypeText(text);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(Item(dialog, id)) == text; })) << "typing did not reach field " << id;
  }

  std::string StoredLimit(const char* key) { return Stored("群发", key); }

  std::wstring root_;
  tovrel::PluginState state_;
  std::string config_;
};

// Without config.ini: plain text, template controls hidden, and every control
// where the layout puts it, read back from the live window.
TEST_F(SettingsWindowTest, OpensInPlainTextStateWithTheLayout) {
  WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
  HWND dialog = Open(thread);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetForegroundWindow(), dialog) << "the window comes to the front";

  RECT window;
  GetWindowRect(dialog, &window);
  EXPECT_EQ(window.left, 50);
  EXPECT_EQ(window.top, 50);
  EXPECT_EQ(window.right - window.left, 504);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr) << "modal without owner";

  struct Expected {
    int id;
    const wchar_t* className;
    const wchar_t* caption;
    LONG x, y, width, height;
    bool visible;
  };
  const Expected expected[] = {
      {kSendModeCaptionId, L"Static", L"发送模式", 24, 16, 120, 32, true},
      {kPlainTextChoiceId, L"Button", L"纯文本", 152, 16, 104, 32, true},
      {kMarkdownChoiceId, L"Button", L"Markdown", 272, 16, 104, 32, true},
      {kTemplateCaptionId, L"Static", L"模版ID", 24, 64, 120, 32, false},
      {kTemplateFieldId, L"Edit", L"", 24, 104, 312, 40, false},
      {kSaveButtonId, L"Button", L"设置", 344, 112, 80, 32, false},
  };
  EXPECT_EQ(settingstest::Children(dialog).size(), std::size(kControls));
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "control " << e.id);
    HWND control = Item(dialog, e.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), e.className);
    EXPECT_EQ(TextOf(control), e.caption);
    const RECT r = settingstest::ClientRectOf(control);
    EXPECT_EQ(r.left, e.x);
    EXPECT_EQ(r.top, e.y);
    EXPECT_EQ(r.right - r.left, e.width);
    EXPECT_EQ(r.bottom - r.top, e.height);
    EXPECT_EQ(IsWindowVisible(control) != FALSE, e.visible);
  }
  const auto type = [&](int id) { return GetWindowLongW(Item(dialog, id), GWL_STYLE) & BS_TYPEMASK; };
  EXPECT_EQ(type(kPlainTextChoiceId), BS_AUTORADIOBUTTON);
  EXPECT_EQ(type(kMarkdownChoiceId), BS_AUTORADIOBUTTON);
  EXPECT_EQ(type(kSaveButtonId), BS_PUSHBUTTON);
  // The two choices are one group, and only they.
  HWND plain = Item(dialog, kPlainTextChoiceId);
  HWND markdown = Item(dialog, kMarkdownChoiceId);
  EXPECT_EQ(GetNextDlgGroupItem(dialog, plain, FALSE), markdown);
  EXPECT_EQ(GetNextDlgGroupItem(dialog, markdown, FALSE), plain);
  ExpectMarkdownState(dialog, false);

  // The system's dialog font, not the bare system font, on every control.
  LOGFONTW font = {};
  const LRESULT dialogFont = SendMessageW(dialog, WM_GETFONT, 0, 0);
  GetObjectW(reinterpret_cast<HFONT>(dialogFont), sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, L"MS Shell Dlg");
  for (const ControlLayout& control : kControls) {
    EXPECT_EQ(SendMessageW(Item(dialog, control.id), WM_GETFONT, 0, 0), dialogFont) << "control " << control.id;
  }

  // The lower half, below the six: 群发设置 and the report folder, visible in
  // either send mode, every control where the layout puts it, on the upper
  // half's grid: buttons as high as 设置, fields centred in their row, nothing
  // beyond 设置's right edge.
  const RECT saveButton = settingstest::ClientRectOf(Item(dialog, kSaveButtonId));
  for (std::size_t i = std::size(expected); i < std::size(kControls); ++i) {
    const ControlLayout& control = kControls[i];
    SCOPED_TRACE(testing::Message() << "control " << control.id);
    HWND item = Item(dialog, control.id);
    ASSERT_NE(item, nullptr);
    const RECT r = settingstest::ClientRectOf(item);
    EXPECT_EQ(r.left, control.x);
    EXPECT_EQ(r.top, tovrel::settings::TopOf(control, false));
    EXPECT_EQ(r.right - r.left, control.width);
    EXPECT_EQ(r.bottom - r.top, control.height);
    EXPECT_TRUE(IsWindowVisible(item));
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_LE(r.bottom, client.bottom) << "inside the window";
    EXPECT_LE(r.right, saveButton.right);
    if (control.kind == ControlKind::kPushButton) {
      EXPECT_EQ(r.bottom - r.top, saveButton.bottom - saveButton.top);
    }
    if (control.kind == ControlKind::kEditBox) {
      const RECT caption = settingstest::ClientRectOf(Item(dialog, control.id - 1));  // its caption
      EXPECT_EQ(r.top - caption.top, caption.bottom - r.bottom) << "centred in its row";
    }
  }
  EXPECT_EQ(GetWindowLongW(Item(dialog, kBroadcastGroupId), GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
  EXPECT_EQ(TextOf(Item(dialog, kBroadcastGroupId)), L"群发设置");
  // Each field with its value (the defaults: no config.ini) and its range.
  const std::pair<int, const wchar_t*> shown[] = {
      {kRetryLimitFieldId, L"300"},
      {kRetryLimitHintId, L"1–86400"},
      {kMaxWorkersFieldId, L"64"},
      {kMaxWorkersHintId, L"1–1000"},
      {kRecallWindowFieldId, L"120"},
      {kRecallWindowHintId, L"1–120"},
      {kLastBroadcastLineId, L"上次群发：还没有送达记录"},
  };
  for (const auto& [id, text] : shown) EXPECT_EQ(TextOf(Item(dialog, id)), text) << "control " << id;

  // Tab goes through every field and button shown, in order, and round.
  const int tabOrder[] = {kRetryLimitFieldId,  kMaxWorkersFieldId,   kRecallWindowFieldId,
                          kSaveLimitsButtonId, kOpenReportsButtonId, kPlainTextChoiceId};
  ASSERT_TRUE(WaitUntil([&] { return settingstest::FocusOf(dialog) == plain; }));
  for (const int id : tabOrder) {
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return settingstest::FocusOf(dialog) == Item(dialog, id); }))
        << "Tab did not reach control " << id;
  }

  std::wstring shot;
  std::string error;
  EXPECT_TRUE(settingstest::Screenshot("settings-plain.png", shot, error)) << error;

  CloseWithEsc(thread);
  EXPECT_FALSE(testsupport::Exists(testsupport::Wide(config_))) << "opening and closing writes nothing";
  EXPECT_EQ(state_.CurrentSendMode(), tovrel::SendMode::kMarkdown);
  EXPECT_EQ(state_.TemplateId(), "id-before");
}

// The stored send mode decides the opening state; the comparison is exact.
// Opening changes neither the file nor PluginState.
TEST_F(SettingsWindowTest, OpeningStateFollowsTheStoredSendMode) {
  struct Case {
    const char* mode;  // nullptr: not stored
    const char* id;
    bool markdown;
    const wchar_t* field;
    const char* screenshot;
  };
  const Case cases[] = {
      {"Markdown", "123", true, L"123", nullptr}, {"Markdown", "模版甲-7", true, L"模版甲-7", "settings-markdown.png"},
      {"Markdown", nullptr, true, L"", nullptr},  {"markdown", "123", false, L"", nullptr},
      {"纯文本", "123", false, L"", nullptr},     {"", "123", false, L"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored mode " << (c.mode ? c.mode : "(none)"));
    DeleteFileW(testsupport::Wide(config_).c_str());
    if (c.mode) {
      ASSERT_TRUE(tovrel::IniWrite(config_, "发送模式", "发送模式", c.mode));
    }
    if (c.id) {
      ASSERT_TRUE(tovrel::IniWrite(config_, "模版ID", "ID", c.id));
    }

    // The opposite of what the window shows: opening must not set it.
    const tovrel::SendMode before = c.markdown ? tovrel::SendMode::kPlainText : tovrel::SendMode::kMarkdown;
    state_.SetSendMode(before);

    WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
    HWND dialog = Open(thread);
    ASSERT_NE(dialog, nullptr);
    ExpectMarkdownState(dialog, c.markdown);
    if (c.markdown) {
      EXPECT_EQ(Field(dialog), c.field);
    }
    if (c.screenshot) {
      std::wstring shot;
      std::string error;
      EXPECT_TRUE(settingstest::Screenshot(c.screenshot, shot, error)) << error;
    }
    CloseWithEsc(thread);

    EXPECT_EQ(StoredMode(), c.mode ? c.mode : kAbsent);
    EXPECT_EQ(StoredId(), c.id ? c.id : kAbsent);
    EXPECT_EQ(state_.CurrentSendMode(), before);
    EXPECT_EQ(state_.TemplateId(), "id-before");
  }
}

// A user's whole session: Markdown, type and save an ID, switch to plain text
// and back (unsaved typing is dropped), save an empty field, click the
// selected choice again.
TEST_F(SettingsWindowTest, ChoicesAndSaveWriteConfigAndPluginState) {
  state_.SetSendMode(tovrel::SendMode::kPlainText);  // each click below must change it
  WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
  HWND dialog = Open(thread);
  ASSERT_NE(dialog, nullptr);

  // Markdown with no stored template ID: an empty field.
  Choose(dialog, kMarkdownChoiceId);
  ASSERT_TRUE(WaitUntil([&] { return state_.CurrentSendMode() == tovrel::SendMode::kMarkdown; }));
  EXPECT_EQ(StoredMode(), "Markdown");
  ExpectMarkdownState(dialog, true);
  EXPECT_EQ(Field(dialog), L"");
  EXPECT_EQ(state_.TemplateId(), "id-before") << "only Save sets the template ID";

  // Typed text is stored in GBK and becomes the template ID.
  TypeIntoField(dialog, L"tpl-模版7");
  ASSERT_TRUE(WaitUntil([&] { return Field(dialog) == L"tpl-模版7"; })) << "typing did not reach the field";
  SaveAndConfirm(dialog, thread, kSavedText);
  EXPECT_EQ(StoredId(), "tpl-模版7");
  EXPECT_EQ(state_.TemplateId(), "tpl-模版7");

  // Enter in the template ID's field is no 保存 of 群发设置: no box, and a
  // limit typed there meanwhile stays unsaved.
  TypeInto(dialog, kMaxWorkersFieldId, L"9");
  const std::string configBefore = testsupport::FileText(testsupport::Wide(config_));
  Click(Item(dialog, kTemplateFieldId));
  PressKey(VK_RETURN);
  EXPECT_EQ(thread.WaitForDialog(kMessageTitle, 1000), nullptr) << "Enter in the template ID's field showed a box";
  EXPECT_EQ(testsupport::FileText(testsupport::Wide(config_)), configBefore);
  EXPECT_EQ(StoredLimit("最多线程数"), kAbsent);

  // Unsaved typing, then plain text: hidden controls, mode replaced.
  Click(Item(dialog, kTemplateFieldId));
  PressKey(VK_END);
  TypeText(L"xyz");
  ASSERT_TRUE(WaitUntil([&] { return Field(dialog) == L"tpl-模版7xyz"; }));
  Choose(dialog, kPlainTextChoiceId);
  ASSERT_TRUE(WaitUntil([&] { return state_.CurrentSendMode() == tovrel::SendMode::kPlainText; }));
  EXPECT_EQ(StoredMode(), "纯文本");
  ExpectMarkdownState(dialog, false);
  EXPECT_EQ(StoredId(), "tpl-模版7");

  // Back to Markdown: the field is reloaded from the file.
  Choose(dialog, kMarkdownChoiceId);
  ASSERT_TRUE(WaitUntil([&] { return state_.CurrentSendMode() == tovrel::SendMode::kMarkdown; }));
  ExpectMarkdownState(dialog, true);
  EXPECT_EQ(Field(dialog), L"tpl-模版7");

  // An empty field saves an empty value, and an empty template ID.
  TypeIntoField(dialog, L"");
  ASSERT_TRUE(WaitUntil([&] { return Field(dialog).empty(); }));
  SaveAndConfirm(dialog, thread, kSavedText);
  EXPECT_EQ(StoredId(), "");
  EXPECT_EQ(state_.TemplateId(), "");

  // Clicking the selected choice runs its handler again: it writes the mode
  // and reloads the field from the file as it is now.
  ASSERT_TRUE(tovrel::IniWrite(config_, "发送模式", "发送模式", "纯文本"));
  ASSERT_TRUE(tovrel::IniWrite(config_, "模版ID", "ID", "ext-9"));
  state_.SetSendMode(tovrel::SendMode::kPlainText);
  Choose(dialog, kMarkdownChoiceId);
  ASSERT_TRUE(WaitUntil([&] { return state_.CurrentSendMode() == tovrel::SendMode::kMarkdown; }));
  EXPECT_EQ(StoredMode(), "Markdown");
  EXPECT_EQ(Field(dialog), L"ext-9");

  CloseWithEsc(thread);
  EXPECT_EQ(StoredId(), "ext-9") << "closing saves nothing";
  EXPECT_EQ(state_.TemplateId(), "");
}

// A config.ini that cannot be written: the running plug-in still takes the
// choices, and the box says the save failed instead of claiming success.
// Without a data folder (Setting before Init) nothing lands in the Windows
// directory either.
TEST_F(SettingsWindowTest, SaveThatCannotBeWrittenIsReportedAsFailed) {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring strayConfig = std::wstring(windows) + L"\\config.ini";
  const bool strayBefore = testsupport::Exists(strayConfig);

  for (bool withDataFolder : {true, false}) {
    SCOPED_TRACE(withDataFolder ? "data folder missing on disk" : "no data folder set");
    tovrel::PluginState state;
    state.SetIdentity("Tovrel", "向全部群推送主动消息");
    if (withDataFolder) state.SetRunDirectory(Gbk(root_) + "\\missing");

    WindowThread thread([&] { tovrel::ShowSettingsWindow(state); });
    HWND dialog = Open(thread);
    ASSERT_NE(dialog, nullptr);
    Choose(dialog, kMarkdownChoiceId);
    ASSERT_TRUE(WaitUntil([&] { return state.CurrentSendMode() == tovrel::SendMode::kMarkdown; }));
    TypeIntoField(dialog, L"9");
    ASSERT_TRUE(WaitUntil([&] { return Field(dialog) == L"9"; }));
    SaveAndConfirm(dialog, thread, kSaveFailedText);
    EXPECT_EQ(state.TemplateId(), "9");
    CloseWithEsc(thread);
    EXPECT_FALSE(testsupport::Exists(root_ + L"\\missing"));
  }
  if (!strayBefore) {
    EXPECT_FALSE(testsupport::Exists(strayConfig));
  }
}

// However the window is closed (by the system's WM_CLOSE, Esc, Alt+F4 or the
// close box), ShowSettingsWindow returns at once, with the window gone: no
// wait for anything after it. Also after a save, whose message box has come
// and gone.
TEST_F(SettingsWindowTest, ReturnsAtOnceHoweverItIsClosed) {
  struct Way {
    const char* name;
    bool saveFirst;
    std::function<void(HWND dialog, POINT closeBox)> close;
  };
  const Way ways[] = {
      {"WM_CLOSE", false, [](HWND dialog, POINT) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
      {"Esc", false, [](HWND, POINT) { PressKey(VK_ESCAPE); }},
      {"Alt+F4", false,
       [](HWND, POINT) {
         PressKeys({VK_MENU, VK_F4});
       }},
      {"close box", false, [](HWND, POINT closeBox) { settingstest::ClickAt(closeBox); }},
      {"WM_CLOSE after a save", true, [](HWND dialog, POINT) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
    HWND dialog = Open(thread);
    ASSERT_NE(dialog, nullptr);
    POINT closeBox{};
    ASSERT_TRUE(settingstest::CloseBoxCentre(dialog, closeBox)) << "no close box on the caption";
    if (way.saveFirst) {
      Choose(dialog, kMarkdownChoiceId);
      ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(Item(dialog, kSaveButtonId)) != FALSE; }));
      SaveAndConfirm(dialog, thread, kSavedText);
    }
    const std::int64_t start = tovrel::MonotonicMicroseconds();
    way.close(dialog, closeBox);
    ASSERT_TRUE(thread.WaitForReturn()) << "the settings window did not close";
    const std::int64_t ms = MsToReturn(thread, start);
    std::printf("closed by %s: returned after %lld ms\n", way.name, static_cast<long long>(ms));
    EXPECT_LT(ms, kPromptReturnMs);
    EXPECT_FALSE(IsWindow(dialog)) << "the window outlived the call";
  }
}

// 群发设置 typed into with the keyboard (Tab from field to field) and saved:
// config.ini holds the three values, the running plug-in has them at once,
// and the window shows them again when it opens. Enter in a field saves too.
TEST_F(SettingsWindowTest, LimitsTypedAndSavedGoToConfigAndThePlugin) {
  state_.SetLimits({300, 64, 120});
  {
    WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
    HWND dialog = Open(thread);
    ASSERT_NE(dialog, nullptr);
    TypeInto(dialog, kRetryLimitFieldId, L"30");
    PressKey(VK_TAB);  // the next field's text is selected: typing replaces it
    TypeText(L"2");
    PressKey(VK_TAB);
    TypeText(L"６０");  // full-width digits, as a Chinese input method types them
    ASSERT_TRUE(WaitUntil([&] { return TextOf(Item(dialog, kRecallWindowFieldId)) == L"６０"; }));
    EXPECT_EQ(TextOf(Item(dialog, kMaxWorkersFieldId)), L"2");
    Click(Item(dialog, kSaveLimitsButtonId));
    Confirm(thread, kSavedText);
    EXPECT_EQ(StoredLimit("重试上限秒数"), "30");
    EXPECT_EQ(StoredLimit("最多线程数"), "2");
    EXPECT_EQ(StoredLimit("撤回时限秒数"), "60");
    const tovrel::BroadcastLimits limits = state_.Limits();
    EXPECT_EQ(limits.retryLimitSeconds, 30u);
    EXPECT_EQ(limits.maxWorkers, 2u);
    EXPECT_EQ(limits.recallWindowSeconds, 60u);
    EXPECT_EQ(TextOf(Item(dialog, kRecallWindowFieldId)), L"60") << "the field shows the value saved";

    // Enter in a field is 保存 of the group.
    TypeInto(dialog, kMaxWorkersFieldId, L"5");
    PressKey(VK_RETURN);
    Confirm(thread, kSavedText);
    EXPECT_EQ(StoredLimit("最多线程数"), "5");
    EXPECT_EQ(state_.Limits().maxWorkers, 5u);
    CloseWithEsc(thread);
  }
  EXPECT_EQ(StoredMode(), kAbsent) << "the send mode is not touched";
  WindowThread again([&] { tovrel::ShowSettingsWindow(state_); });
  HWND dialog = Open(again);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(Item(dialog, kRetryLimitFieldId)), L"30");
  EXPECT_EQ(TextOf(Item(dialog, kMaxWorkersFieldId)), L"5");
  EXPECT_EQ(TextOf(Item(dialog, kRecallWindowFieldId)), L"60");
  CloseWithEsc(again);
}

// Every kind of bad input in each field: a box that names the field and its
// range, the field given the focus, and nothing saved, the other fields'
// good values neither.
TEST_F(SettingsWindowTest, BadLimitsAreRefusedWithABoxAndNothingIsSaved) {
  ASSERT_TRUE(tovrel::IniWrite(config_, "群发", "重试上限秒数", "300"));
  const std::string before = testsupport::FileText(testsupport::Wide(config_));
  state_.SetLimits({300, 64, 120});
  struct Case {
    int field;
    const wchar_t* typed;
    const wchar_t* box;
  };
  const wchar_t* retry = L"重试上限秒数必须是1到86400之间的整数。\n\n设置没有保存。";
  const wchar_t* workers = L"最多线程数必须是1到1000之间的整数。\n\n设置没有保存。";
  const wchar_t* recall = L"撤回时限秒数必须是1到120之间的整数。\n\n设置没有保存。";
  const Case cases[] = {
      {kRetryLimitFieldId, L"", retry},
      {kRetryLimitFieldId, L"abc", retry},
      {kRetryLimitFieldId, L"0", retry},
      {kRetryLimitFieldId, L"86401", retry},
      {kMaxWorkersFieldId, L"-5", workers},
      {kMaxWorkersFieldId, L"1.5", workers},
      {kMaxWorkersFieldId, L"1001", workers},
      {kRecallWindowFieldId, L"121", recall},
      {kRecallWindowFieldId, L"99999999999", recall},
      {kRecallWindowFieldId, L"6 0", recall},
  };
  WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
  HWND dialog = Open(thread);
  ASSERT_NE(dialog, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << " typed \"" << testsupport::Gbk(c.typed) << "\"");
    for (const int id : {kRetryLimitFieldId, kMaxWorkersFieldId, kRecallWindowFieldId}) {
      if (id != c.field) TypeInto(dialog, id, L"7");  // good values beside it
    }
    TypeInto(dialog, c.field, c.typed);
    PressKey(VK_RETURN);  // 保存 of the group, from the keyboard (the mouse's is in the test above)
    Confirm(thread, c.box);
    EXPECT_TRUE(WaitUntil([&] { return settingstest::FocusOf(dialog) == Item(dialog, c.field); }))
        << "the refused field has the focus";
    EXPECT_EQ(testsupport::FileText(testsupport::Wide(config_)), before) << "config.ini changed";
    const tovrel::BroadcastLimits limits = state_.Limits();
    EXPECT_EQ(limits.retryLimitSeconds, 300u);
    EXPECT_EQ(limits.maxWorkers, 64u);
    EXPECT_EQ(limits.recallWindowSeconds, 120u);
  }
  CloseWithEsc(thread);
}

// A config.ini that cannot be written: the box says so, as for the template
// ID, and the running plug-in has the values anyway.
TEST_F(SettingsWindowTest, LimitsThatCannotBeWrittenAreReportedAsFailed) {
  tovrel::PluginState state;
  state.SetIdentity("Tovrel", "向全部群推送主动消息");
  state.SetRunDirectory(Gbk(root_) + "\\missing");
  WindowThread thread([&] { tovrel::ShowSettingsWindow(state); });
  HWND dialog = Open(thread);
  ASSERT_NE(dialog, nullptr);
  TypeInto(dialog, kRetryLimitFieldId, L"9");
  Click(Item(dialog, kSaveLimitsButtonId));
  Confirm(thread, kSaveFailedText);
  EXPECT_EQ(state.Limits().retryLimitSeconds, 9u);
  CloseWithEsc(thread);
  EXPECT_FALSE(testsupport::Exists(root_ + L"\\missing"));
}

// Takes the window's call of the shell's ShellExecuteW while it lives,
// recording what it asked for and answering `result`. The window finds the
// function when it needs it (GetProcAddress, here in this program: the
// window's code is linked into it), so that is where it is given this one.
class ShellWatch {
 public:
  explicit ShellWatch(INT_PTR result) {
    result_ = result;
    calls_.clear();
    original_ = reinterpret_cast<GetProcAddressFunction>(testsupport::ReplaceImport(
        GetModuleHandleW(nullptr), "kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&Find)));
  }
  ~ShellWatch() {
    if (original_ != nullptr) {
      testsupport::ReplaceImport(GetModuleHandleW(nullptr), "kernel32.dll", "GetProcAddress",
                                 reinterpret_cast<void*>(original_));
    }
  }
  bool hooked() const { return original_ != nullptr; }
  static std::vector<std::pair<std::wstring, std::wstring>> Calls() { return calls_; }

 private:
  using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);

  static FARPROC WINAPI Find(HMODULE module, LPCSTR name) {
    if (HIWORD(reinterpret_cast<UINT_PTR>(name)) != 0 && std::string(name) == "ShellExecuteW") {
      return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Watched));
    }
    return original_(module, name);
  }
  static HINSTANCE WINAPI Watched(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    calls_.emplace_back(verb != nullptr ? verb : L"(null)", file != nullptr ? file : L"(null)");
    return reinterpret_cast<HINSTANCE>(result_);
  }
  static inline GetProcAddressFunction original_ = nullptr;
  static inline INT_PTR result_ = 0;
  static inline std::vector<std::pair<std::wstring, std::wstring>> calls_;
};

// 打开送达记录: without the report folder a box says so and nothing is
// opened; with it the folder goes to the system's file manager ("open"), and
// a failure of the system is told. The last broadcast's line comes from the
// newest report. The window in this state (the limits at their defaults, as
// after installing) is the guide's picture, docs/images/settings-window.png.
TEST_F(SettingsWindowTest, TheReportButtonOpensTheFolderOrSaysItIsMissing) {
  const std::wstring folder = testsupport::Wide(state_.DataFolder()) + L"群发记录";
  {
    ShellWatch shell(42);
    ASSERT_TRUE(shell.hooked());
    WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
    HWND dialog = Open(thread);
    ASSERT_NE(dialog, nullptr);
    Click(Item(dialog, kOpenReportsButtonId));
    Confirm(thread, L"还没有送达记录：文件夹 " + folder + L" 不存在。\n\n第一次群发时会建立它。");
    EXPECT_TRUE(ShellWatch::Calls().empty());
    CloseWithEsc(thread);
  }

  // A broadcast's report, and the files kept beside it.
  tovrel::DeliveryReport report;
  tovrel::JobFile job;
  job.targets = {"10001", "10002", "10003", "10004"};
  const auto started = state_.Broadcasts().archive().StartBroadcast(tovrel::SystemEnv(), state_.DataFolder(), job,
                                                                    {2027, 1, 2, 20, 5, 0, 0}, report);
  ASSERT_TRUE(started.status.ok()) << started.status.why;
  const char* results[] = {"已发送", "已发送", "已发送", "放弃"};
  for (std::size_t i = 0; i < job.targets.size(); ++i) {
    report.Append({job.targets[i], 1, 0, tovrel::WideToUtf8(tovrel::GbkToWide(results[i])), "ok",
                   "2027-01-02 20:05:00.000", "2027-01-02 20:05:00.100", ""});
  }
  report.Flush();
  ASSERT_TRUE(tovrel::IniWrite(config_, "发送模式", "发送模式", "Markdown"));
  ASSERT_TRUE(tovrel::IniWrite(config_, "模版ID", "ID", "102000001_1700000000"));
  for (const INT_PTR result : {INT_PTR{42}, INT_PTR{5}}) {
    SCOPED_TRACE(result);
    ShellWatch shell(result);
    WindowThread thread([&] { tovrel::ShowSettingsWindow(state_); });
    HWND dialog = Open(thread);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(Item(dialog, kLastBroadcastLineId)), L"上次群发：发群聊 01-02 20:05，已发送3/4，放弃1");
    EXPECT_EQ(TextOf(Item(dialog, kRetryLimitFieldId)), L"300");
    if (result == 42) {
      std::wstring shot;
      std::string error;
      EXPECT_TRUE(settingstest::ScreenshotOf(dialog, "settings-window.png", shot, error)) << error;
    }
    Click(Item(dialog, kOpenReportsButtonId));
    if (result == 42) {
      EXPECT_TRUE(WaitUntil([] { return !ShellWatch::Calls().empty(); }));
      Sleep(settingstest::kSettleMs);
      EXPECT_EQ(thread.WaitForDialog(kMessageTitle, 0), nullptr) << "no box when the folder opened";
    } else {
      Confirm(thread, L"无法打开文件夹 " + folder + L"（错误 5）。");  // the shell's SE_ERR_ACCESSDENIED
    }
    ASSERT_EQ(ShellWatch::Calls().size(), 1u);
    EXPECT_EQ(ShellWatch::Calls()[0].first, L"open");
    EXPECT_EQ(ShellWatch::Calls()[0].second, folder);
    CloseWithEsc(thread);
  }
}

// The real DLL: Setting opens the window for the loaded plug-in's state and
// returns when it closes.
TEST(SettingsExportTest, SettingShowsTheWindowOfTheLoadedPlugin) {
  const std::wstring dataRoot = testsupport::ExeDirectory() + L"\\插件数据";
  testsupport::RemoveTree(dataRoot);
  {
    host::PluginModule plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(testsupport::DllPath(), error)) << error;
    char name[256];
    char description[256];
    plugin.exports().Init(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name)),
                          static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(description)), "{}");
    plugin.exports().Enable();

    WindowThread thread([&] { plugin.exports().Setting(); });
    HWND dialog = thread.WaitForDialog(kWindowTitle, settingstest::kOpenWaitMs);
    ASSERT_NE(dialog, nullptr) << "Setting showed no window";
    Click(GetDlgItem(dialog, kMarkdownChoiceId));
    const std::string config = Gbk(dataRoot) + "\\Tovrel\\config.ini";
    EXPECT_TRUE(WaitUntil([&] { return tovrel::IniRead(config, "发送模式", "发送模式", "") == "Markdown"; }));
    const std::int64_t start = tovrel::MonotonicMicroseconds();
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(thread.WaitForReturn()) << "Setting did not return after the window closed";
    const std::int64_t ms = MsToReturn(thread, start);
    std::printf("Setting returned %lld ms after Esc\n", static_cast<long long>(ms));
    EXPECT_LT(ms, kPromptReturnMs);
  }
  testsupport::RemoveTree(dataRoot);
}

// The real DLL: the limits saved in its window apply to the next broadcast
// without a Disable and Enable. With 重试上限秒数 1 and 最多线程数 2, and a
// platform that answers every send with its rate-limit message, at most two
// sends are ever under way at once, and each target is given up after a
// second (not the five minutes the plug-in was enabled with).
TEST(SettingsExportTest, LimitsSavedInTheWindowApplyToTheNextBroadcast) {
  namespace abi = tovrel::hostabi;
  const std::wstring dataRoot = testsupport::ExeDirectory() + L"\\插件数据";
  testsupport::RemoveTree(dataRoot);
  const std::string folder = Gbk(dataRoot) + "\\Tovrel\\";
  tovrel::EnsureFolder(folder);
  ASSERT_TRUE(tovrel::IniWrite(folder + "主人.ini", "主人", "主人", testsupport::kOwner));
  ASSERT_TRUE(tovrel::IniWrite(folder + "config.ini", "发送模式", "发送模式", "Markdown"));
  ASSERT_TRUE(tovrel::IniWrite(folder + "config.ini", "模版ID", "ID", "tpl-7"));
  host::HostRecord& record = testsupport::Record();
  record.Reset();
  record.SetCachedGroups("[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\"]");
  {
    host::PluginSession plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(testsupport::DllPath(), error)) << error;
    ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
    plugin.Enable();

    WindowThread thread([&] { plugin.Setting(); });
    HWND dialog = thread.WaitForDialog(kWindowTitle, settingstest::kOpenWaitMs);
    ASSERT_NE(dialog, nullptr) << "Setting showed no window";
    for (const auto& [id, text] : {std::pair{kRetryLimitFieldId, L"1"}, std::pair{kMaxWorkersFieldId, L"2"}}) {
      Click(GetDlgItem(dialog, id));
      PressKey(VK_END);
      PressKeys({VK_SHIFT, VK_HOME});
      TypeText(text);
      ASSERT_TRUE(WaitUntil([&] { return TextOf(GetDlgItem(dialog, id)) == text; }));
    }
    Click(GetDlgItem(dialog, kSaveLimitsButtonId));
    HWND box = thread.WaitForDialog(kMessageTitle);
    ASSERT_NE(box, nullptr);
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_EQ(tovrel::IniRead(folder + "config.ini", "群发", "重试上限秒数", ""), "1");
    EXPECT_EQ(tovrel::IniRead(folder + "config.ini", "群发", "最多线程数", ""), "2");
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(thread.WaitForReturn());

    std::atomic<int> sending{0};
    std::atomic<int> most{0};
    record.SetResponder(abi::kSendGroupMarkdown, [&](const host::HostCall&, std::optional<std::string>& reply) {
      const int now = ++sending;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      Sleep(150);  // the sends would overlap six deep without the limit
      --sending;
      reply = host::RateLimitReply();
      return true;
    });
    const std::int64_t start = tovrel::MonotonicMilliseconds();
    plugin.GroupMessage(testsupport::kGroup, testsupport::kOwner,
                        "发群聊标题::一::二::A,B::https://a,https://b::看过::1::2");
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const host::HostCall& call : record.CallsTo(abi::kSendGroupMessage)) {
            if (call.arguments.at(1).find("群发已中止") != std::string::npos) return true;
          }
          return false;
        },
        20000))
        << "the broadcast did not end";
    const std::int64_t tookMs = tovrel::MonotonicMilliseconds() - start;
    record.WaitForQuiet(300, 5000);
    record.SetResponder(abi::kSendGroupMarkdown, nullptr);
    std::printf("broadcast with the window's limits ended after %lld ms, %d sends at once at most\n",
                static_cast<long long>(tookMs), most.load());
    EXPECT_EQ(most.load(), 2);
    EXPECT_LT(tookMs, 15000) << "given up after 1 s each, not 300 s";
    plugin.Disable();
    plugin.Uninit();
  }
  record.Reset();
  testsupport::RemoveTree(dataRoot);
}

// The host unloads the plug-in from inside the window's message loop (one
// of the host's own messages, dispatched by that loop, does it): the window
// keeps its code and its state until it is closed, and the DLL goes then.
host::PluginModule* g_unloading = nullptr;
std::atomic<bool> g_unloaded{false};

void CALLBACK UnloadFromTheLoop(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (g_unloading != nullptr) g_unloading->Unload();
  g_unloaded = true;
}

TEST(SettingsExportTest, AnUnloadFromInsideTheWindowsLoopWaitsForTheWindow) {
  const std::wstring dataRoot = testsupport::ExeDirectory() + L"\\插件数据";
  testsupport::RemoveTree(dataRoot);
  const std::wstring dll = testsupport::DllPath();
  host::PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(dll, error)) << error;
  char name[256];
  char description[256];
  plugin.exports().Init(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name)),
                        static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(description)), "{}");
  plugin.exports().Enable();
  g_unloading = &plugin;
  const auto setting = plugin.exports().Setting;
  g_unloaded = false;
  WindowThread thread([&] {
    SetTimer(nullptr, 0, 300, &UnloadFromTheLoop);
    setting();
  });
  HWND dialog = thread.WaitForDialog(kWindowTitle, settingstest::kOpenWaitMs);
  ASSERT_NE(dialog, nullptr) << "Setting showed no window";
  ASSERT_TRUE(WaitUntil([] { return g_unloaded.load(); }));  // the host has let go
  // The window still works: a choice is saved by the plug-in's code.
  Click(GetDlgItem(dialog, kMarkdownChoiceId));
  const std::string config = Gbk(dataRoot) + "\\Tovrel\\config.ini";
  EXPECT_TRUE(WaitUntil([&] { return tovrel::IniRead(config, "发送模式", "发送模式", "") == "Markdown"; }));
  EXPECT_NE(GetModuleHandleW(dll.c_str()), nullptr) << "the window holds the DLL";
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(thread.WaitForReturn()) << "Setting did not return after the window closed";
  EXPECT_TRUE(WaitUntil([&] { return GetModuleHandleW(dll.c_str()) == nullptr; })) << "the DLL stayed loaded";
  g_unloading = nullptr;
  testsupport::RemoveTree(dataRoot);
}

}  // namespace
