// The settings window on a real display, driven as a user drives it: real
// mouse clicks and typing, the message box's OK, then config.ini and the
// PluginState the window was shown for. The last test opens it through the
// real DLL's Setting export.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/ini.h"
#include "plugin/ensure_folder.h"
#include "plugin/plugin_state.h"
#include "plugin/settings_window.h"
#include "plugin/settings_window_layout.h"
#include "plugin_module.h"
#include "settings_driver.h"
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
  static void ExpectMarkdownState(HWND dialog, bool markdown) {
    EXPECT_EQ(Checked(dialog, kMarkdownChoiceId), markdown);
    EXPECT_EQ(Checked(dialog, kPlainTextChoiceId), !markdown);
    for (int id : {kTemplateCaptionId, kTemplateFieldId, kSaveButtonId}) {
      EXPECT_EQ(IsWindowVisible(Item(dialog, id)) != FALSE, markdown) << "control " << id;
    }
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
    HWND box = thread.WaitForDialog(kMessageTitle);
    ASSERT_NE(box, nullptr) << "no message box after Save";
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
  }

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
  EXPECT_EQ(window.bottom - window.top, 304);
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
  EXPECT_EQ(settingstest::Children(dialog).size(), std::size(expected));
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

  // The system's dialog font, not the bare system font.
  LOGFONTW font = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, L"MS Shell Dlg");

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
  Click(Item(dialog, kMarkdownChoiceId));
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

  // Unsaved typing, then plain text: hidden controls, mode replaced.
  Click(Item(dialog, kTemplateFieldId));
  PressKey(VK_END);
  TypeText(L"xyz");
  ASSERT_TRUE(WaitUntil([&] { return Field(dialog) == L"tpl-模版7xyz"; }));
  Click(Item(dialog, kPlainTextChoiceId));
  ASSERT_TRUE(WaitUntil([&] { return state_.CurrentSendMode() == tovrel::SendMode::kPlainText; }));
  EXPECT_EQ(StoredMode(), "纯文本");
  ExpectMarkdownState(dialog, false);
  EXPECT_EQ(StoredId(), "tpl-模版7");

  // Back to Markdown: the field is reloaded from the file.
  Click(Item(dialog, kMarkdownChoiceId));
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
  Click(Item(dialog, kMarkdownChoiceId));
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
    Click(Item(dialog, kMarkdownChoiceId));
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
      Click(Item(dialog, kMarkdownChoiceId));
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
