// Workers outliving the plug-in's unload, and the platform services they
// stand on: measured pauses, a wait that keeps the thread's windows working,
// detached threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "broadcast_support.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using host::HostRecord;
using host::PluginSession;

constexpr const char* kGroup = "10001";
constexpr const char* kOwner = "20001";
constexpr const char* kFields = "标题::一::二::A,B::https://a/1,https://a/2::看过::2::0";

using testsupport::Record;

std::atomic<int> g_received{0};

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) ++g_received;
  return DefWindowProcW(window, message, w, l);
}

std::int64_t NowUs() { return tovrel::MonotonicMicroseconds(); }

// The host disables and unloads the plug-in while its workers still wait for
// slow replies; one of them is then told to send again. Every worker
// finishes, the DLL goes when the last one ends, and nothing faults.
TEST(WorkerLifetimeTest, WorkersFinishTheirSendsAfterTheHostUnloadsTheDll) {
  testsupport::RemoveTree(PluginSession::DataRoot());
  Record().Reset();
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\",\"g4\",\"g5\"]");
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 400);
  Record().QueueReply(abi::kSendGroupMarkdown, host::RateLimitReply());  // g1 sends twice
  broadcasttest::WriteMaster(kOwner);
  broadcasttest::WriteSettings("Markdown", "tpl");

  const std::wstring dll = testsupport::DllPath();
  PluginSession plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(dll, error)) << error;
  ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
  plugin.Enable();
  ASSERT_EQ(plugin.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields), 0);
  const std::size_t answeredBeforeUnload = Record().AnsweredCount(abi::kSendGroupMarkdown);
  plugin.Disable();
  plugin.Uninit();
  plugin.Unload();
  const std::int64_t unloadedAt = NowUs();
  EXPECT_LT(answeredBeforeUnload, 5u) << "the replies were meant to be slower than the broadcast";
  // The workers hold the DLL: it is still mapped.
  EXPECT_NE(GetModuleHandleW(dll.c_str()), nullptr);

  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 6, 15000));
  // The last worker to end takes the DLL with it.
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    gone = GetModuleHandleW(dll.c_str()) == nullptr;
    if (!gone) Sleep(10);
  }
  EXPECT_TRUE(gone) << "the DLL stayed loaded after every worker ended";

  const std::vector<HostCall> sends = Record().CallsTo(abi::kSendGroupMarkdown);
  ASSERT_EQ(sends.size(), 6u);
  std::vector<std::string> targets;
  for (const HostCall& send : sends) targets.push_back(send.arguments.at(0));
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"g1", "g1", "g2", "g3", "g4", "g5"}));
  // g1's second send happened after the unload, from code that was still there.
  const auto last = std::max_element(
      sends.begin(), sends.end(), [](const HostCall& a, const HostCall& b) { return a.microseconds < b.microseconds; });
  EXPECT_EQ(last->arguments.at(0), "g1");
  EXPECT_GT(last->microseconds, unloadedAt);
  for (const HostCall& send : sends) EXPECT_TRUE(broadcasttest::IsStrictJson(send.arguments.at(4)));

  // A fresh load after all that works as the first one did.
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 0);
  PluginSession again;
  ASSERT_TRUE(again.Load(dll, error)) << error;
  ASSERT_EQ(again.InitWithHostFunctions(), 1);
  again.Enable();
  ASSERT_EQ(again.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields), 0);
  EXPECT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 11, 10000));
  Record().WaitForQuiet(300, 5000);
  again.Unload();
  for (int i = 0; i < 300 && GetModuleHandleW(dll.c_str()) != nullptr; ++i) Sleep(10);
  EXPECT_EQ(GetModuleHandleW(dll.c_str()), nullptr);
  Record().Reset();
  testsupport::RemoveTree(PluginSession::DataRoot());
}

// --- The platform services -------------------------------------------------------

TEST(PlatformClockTest, PausesLastAtLeastTheirLength) {
  for (std::uint32_t ms : {1u, 20u, 100u}) {
    for (int i = 0; i < 3; ++i) {
      const std::int64_t start = NowUs();
      tovrel::PauseMilliseconds(ms);
      EXPECT_GE(NowUs() - start, std::int64_t{ms} * 1000) << ms;
    }
  }
  const std::int64_t start = NowUs();
  tovrel::PauseMilliseconds(0);
  EXPECT_GE(NowUs(), start);
}

// A window of this thread keeps receiving its messages during the wait.
TEST(PlatformClockTest, TheWaitDispatchesTheThreadsMessages) {
  g_received = 0;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &CountingWindow;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TovrelWaitTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(L"TovrelWaitTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  struct Poster {
    HWND window;
  } poster{window};
  ASSERT_TRUE(tovrel::StartDetachedThread(
      [](void* p) {
        for (int i = 0; i < 3; ++i) {
          Sleep(20);
          PostMessageW(static_cast<Poster*>(p)->window, WM_APP, 0, 0);
        }
      },
      &poster));
  const std::int64_t start = NowUs();
  tovrel::WaitProcessingMessages(150);
  EXPECT_GE(NowUs() - start, 150000);
  EXPECT_EQ(g_received.load(), 3);  // dispatched during the wait, not after it

  // A quit request taken from the queue is put back for the thread's own loop.
  PostQuitMessage(7);
  tovrel::WaitProcessingMessages(10);
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
  DestroyWindow(window);
}

TEST(PlatformThreadsTest, DetachedThreadsRunTheirRoutineOnANewThread) {
  struct Run {
    std::atomic<DWORD> thread{0};
  };
  std::vector<Run> runs(20);
  for (Run& run : runs) {
    ASSERT_TRUE(
        tovrel::StartDetachedThread([](void* p) { static_cast<Run*>(p)->thread = GetCurrentThreadId(); }, &run));
  }
  for (Run& run : runs) {
    for (int i = 0; i < 500 && run.thread == 0; ++i) Sleep(2);
    EXPECT_NE(run.thread.load(), 0u);
    EXPECT_NE(run.thread.load(), GetCurrentThreadId());
  }
}

}  // namespace
