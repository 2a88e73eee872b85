// Drives a settings window as a user would, from the test's own thread while
// the window runs its modal loop on a thread of its own: finds the window,
// clicks with the real mouse, types with the real keyboard, and takes
// screenshots of the X display. Every wait is bounded.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace settingstest {

inline constexpr DWORD kWaitMs = 10000;
// The first window of a fresh Wine prefix can take long (its desktop process
// starts and the font cache is built), so opening waits longer.
inline constexpr DWORD kOpenWaitMs = 60000;
inline constexpr DWORD kSettleMs = 250;

// Polls `done` every 10 ms until it holds or `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs);

// A thread that runs one call that shows a modal window (ShowSettingsWindow,
// or the DLL's Setting export) and the windows it opens.
class WindowThread {
 public:
  explicit WindowThread(std::function<void()> show);
  ~WindowThread();  // closes a window still open, never waits unbounded
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // The thread's top-level dialog with this title, once it is visible; null
  // when none appeared in time.
  HWND WaitForDialog(const std::wstring& title, DWORD timeoutMs = kWaitMs) const;
  // Whether the call has returned within the time.
  bool WaitForReturn(DWORD timeoutMs = kWaitMs) const;
  bool Returned() const { return WaitForReturn(0); }
  // When the call returned, on the monotonic clock in microseconds (taken on
  // the thread itself, before it ends); 0 while it runs.
  std::int64_t ReturnTime() const { return returnTime_.load(); }

 private:
  static DWORD WINAPI Main(void* self);

  std::function<void()> show_;
  std::atomic<std::int64_t> returnTime_{0};
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

// Real input: the cursor moves to the centre of the window (or to a point of
// the screen) and the left button goes down and up; keys and text go to
// whatever has the focus.
void Click(HWND window);
void ClickAt(POINT screen);
void PressKey(WORD virtualKey);
void PressKeys(const std::vector<WORD>& chord);  // e.g. {VK_SHIFT, VK_HOME}
void TypeText(const std::wstring& text);

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
std::vector<HWND> Children(HWND window);

// The rectangle of a child relative to its parent's client area.
RECT ClientRectOf(HWND child);

// The centre of a top-level window's close box in screen coordinates, found
// by asking the window what lies under each point of its caption; false when
// it has none there.
bool CloseBoxCentre(HWND window, POINT& centre);

// Saves the whole X display as <artefact folder>/<name> (PNG) with the
// display's own screenshot tool and waits until the file is complete. Gives
// the file's Windows path, or an explanation of what failed.
bool Screenshot(const std::string& name, std::wstring& path, std::string& error);
// The same, of the screen's rectangle under a top-level window only.
bool ScreenshotOf(HWND window, const std::string& name, std::wstring& path, std::string& error);

// The control that has the keyboard focus in the window's thread.
HWND FocusOf(HWND window);

}  // namespace settingstest
