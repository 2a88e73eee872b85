#include "settings_driver.h"

#include <cstdlib>
#include <utility>

#include "platform/clock.h"
#include "support/test_support.h"

namespace settingstest {

namespace {

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Under Wine the program works on a desktop of its own. Wine's default
// desktop belongs to the shared wineserver of the test run, and whichever
// program first opened a window there decided its display: a program run
// without one (or the creation of the prefix) leaves it unable to show any
// window on this program's Xvfb. A new desktop gets its own desktop process,
// started from here with this program's display.
//
// Its windows are also drawn with their own frame instead of being handed to
// a window manager. Before Wine hides a window it handed over, it waits up to
// 2 s for the manager to have taken it (the window's WM_STATE); a bare X
// server has no manager, so every dialog and message box would take 2 s to
// close. Both are set before the first window exists (the display driver
// reads its settings when it loads).
class TestDesktop {
 public:
  TestDesktop() {
    if (!UnderWine()) return;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    program = program.substr(program.find_last_of(L'\\') + 1);
    const std::wstring subkey = L"Software\\Wine\\AppDefaults\\" + program + L"\\X11 Driver";
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(wchar_t));
      RegCloseKey(key);
    }
    const std::wstring name = L"tovrel-settings-" + std::to_wstring(GetCurrentProcessId());
    desktop_ = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    Enter();  // the main thread: it sends the input and finds the windows
    if (desktop_ != nullptr) SwitchDesktop(desktop_);
  }
  // Moves the calling thread to the desktop; before it has any window.
  void Enter() const {
    if (desktop_ != nullptr) SetThreadDesktop(desktop_);
  }

 private:
  HDESK desktop_ = nullptr;
};

const TestDesktop testDesktop;

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(10);
  }
}

WindowThread::WindowThread(std::function<void()> show) : show_(std::move(show)) {
  thread_ = CreateThread(nullptr, 0, &WindowThread::Main, this, 0, &threadId_);
}

DWORD WINAPI WindowThread::Main(void* self) {
  testDesktop.Enter();
  auto* thread = static_cast<WindowThread*>(self);
  thread->show_();
  thread->returnTime_.store(tovrel::MonotonicMicroseconds());
  return 0;
}

namespace {

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> ThreadWindows(DWORD threadId) {
  std::vector<HWND> windows;
  EnumThreadWindows(threadId, &CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

}  // namespace

WindowThread::~WindowThread() {
  if (thread_ == nullptr) return;
  // A window left open by a failed test: close whatever the thread shows
  // (message boxes first, they are the newest), a few times, then give up on it.
  for (int round = 0; round < 5 && !WaitForReturn(0); ++round) {
    for (HWND window : ThreadWindows(threadId_)) PostMessageW(window, WM_CLOSE, 0, 0);
    WaitForReturn(1000);
  }
  if (!WaitForReturn(0)) TerminateThread(thread_, 1);
  CloseHandle(thread_);
}

HWND WindowThread::WaitForDialog(const std::wstring& title, DWORD timeoutMs) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND window : ThreadWindows(threadId_)) {
          if (ClassOf(window) == L"#32770" && TextOf(window) == title && IsWindowVisible(window)) {
            found = window;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  // A person takes a moment to see a new window before using it. Under Wine
  // on a bare X server a click in the first moments after a window appears
  // can be lost, so the driver waits as long as a quick user would.
  if (found != nullptr) Sleep(kSettleMs);
  return found;
}

bool WindowThread::WaitForReturn(DWORD timeoutMs) const {
  return thread_ != nullptr && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0;
}

namespace {

void SendMouse(DWORD flags, LONG x = 0, LONG y = 0) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = x;
  input.mi.dy = y;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

void SendKey(WORD virtualKey, WORD scan, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

}  // namespace

void Click(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void ClickAt(POINT screen) {
  // Absolute coordinates run from 0 to 65535 across the primary screen; the
  // move is an input event like the buttons, so it reaches the window first.
  const LONG width = GetSystemMetrics(SM_CXSCREEN);
  const LONG height = GetSystemMetrics(SM_CYSCREEN);
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (screen.x * 65536 + width / 2) / width,
            (screen.y * 65536 + height / 2) / height);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
}

void PressKey(WORD virtualKey) { PressKeys({virtualKey}); }

void PressKeys(const std::vector<WORD>& chord) {
  for (WORD key : chord) SendKey(key, 0, 0);
  for (auto it = chord.rbegin(); it != chord.rend(); ++it) SendKey(*it, 0, KEYEVENTF_KEYUP);
}

void TypeText(const std::wstring& text) {
  for (wchar_t c : text) {
    SendKey(0, static_cast<WORD>(c), KEYEVENTF_UNICODE);
    SendKey(0, static_cast<WORD>(c), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
  }
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int n = GetWindowTextW(window, text.data(), length + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::vector<HWND> Children(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

RECT ClientRectOf(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool CloseBoxCentre(HWND window, POINT& centre) {
  TITLEBARINFO bar = {};
  bar.cbSize = sizeof bar;
  if (!GetTitleBarInfo(window, &bar)) return false;
  const LONG y = (bar.rcTitleBar.top + bar.rcTitleBar.bottom) / 2;
  LONG first = 0;
  LONG last = -1;
  for (LONG x = bar.rcTitleBar.right; x >= bar.rcTitleBar.left; --x) {
    const LRESULT part = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (part == HTCLOSE) {
      if (last < 0) last = x;
      first = x;
    } else if (last >= 0) {
      break;
    }
  }
  if (last < 0) return false;
  centre = {(first + last) / 2, y};
  return true;
}

namespace {

// Saves the X display, or the part `crop` names ("WxH+X+Y"), as described
// above for Screenshot.
bool SaveScreen(const std::string& name, const std::string& crop, std::wstring& path, std::string& error) {
  const char* folder = std::getenv("TOVREL_ARTEFACTS");
  if (folder == nullptr || *folder == '\0') {
    error = "TOVREL_ARTEFACTS is not set";
    return false;
  }
  path = testsupport::PathFromEnvironment("TOVREL_ARTEFACTS") + L"\\" + testsupport::Wide(name);
  DeleteFileW(path.c_str());
  // A Unix program started from a Windows one runs detached (there is no
  // process handle to wait on): it writes a part file and renames it when
  // the picture is complete, and this side waits for the name.
  const std::string file = std::string(folder) + "/" + name;
  const std::string cut = crop.empty() ? std::string() : " -crop " + crop + " +repage";
  const std::string script = "mkdir -p '" + std::string(folder) + "' && import -window root" + cut + " 'png:" + file +
                             ".part' && mv '" + file + ".part' '" + file + "'";
  std::wstring command = L"/bin/sh -c \"" + testsupport::Wide(script) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    error = "cannot start the screenshot tool (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  if (!WaitUntil([&] { return testsupport::Exists(path); }, 20000)) {
    error = "no screenshot after 20 s: " + name;
    return false;
  }
  return true;
}

}  // namespace

bool Screenshot(const std::string& name, std::wstring& path, std::string& error) {
  return SaveScreen(name, "", path, error);
}

bool ScreenshotOf(HWND window, const std::string& name, std::wstring& path, std::string& error) {
  RECT r;
  GetWindowRect(window, &r);
  const std::string crop = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                           std::to_string(r.left) + "+" + std::to_string(r.top);
  return SaveScreen(name, crop, path, error);
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

}  // namespace settingstest
