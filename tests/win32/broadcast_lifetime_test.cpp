// Workers outliving the plug-in's unload, and the platform services they
// stand on: measured pauses, a wait that keeps the thread's windows working,
// detached threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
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

using broadcasttest::kFields;
using testsupport::kGroup;
using testsupport::kOwner;
using testsupport::Record;

std::atomic<int> g_received{0};

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) ++g_received;
  return DefWindowProcW(window, message, w, l);
}

std::int64_t NowUs() { return tovrel::MonotonicMicroseconds(); }

// Reserves every free region of the address space of 64 KB or more, largest
// first: afterwards no thread stack can be reserved.
std::vector<void*> TakeFreeAddressSpace() {
  std::vector<void*> taken;
  for (SIZE_T size = SIZE_T{1} << 30; size >= 64 * 1024;) {
    void* region = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (region != nullptr) {
      taken.push_back(region);
    } else {
      size /= 2;
    }
  }
  return taken;
}

void GiveBack(std::vector<void*>& taken) {
  for (void* region : taken) VirtualFree(region, 0, MEM_RELEASE);
  taken.clear();
}

DWORD WINAPI DoNothing(LPVOID) { return 0; }

// Whether a thread with a stack of the plug-in's size can be started now.
bool CanStartAThread() {
  HANDLE thread = CreateThread(nullptr, 256 * 1024, &DoNothing, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  return true;
}

bool WaitUntilUnloaded(const std::wstring& dll, unsigned timeoutMs) {
  for (unsigned waited = 0; GetModuleHandleW(dll.c_str()) != nullptr; waited += 5) {
    if (waited >= timeoutMs) return false;
    Sleep(5);
  }
  return true;
}

// The tests load sessions of their own (plugin_ stays unloaded): the DLL
// must be gone at the end, after its last worker.
class WorkerLifetimeTest : public broadcasttest::BroadcastFixture {
 protected:
  void SetUp() override {
    broadcasttest::FreshInstallation(kOwner);
    dll_ = testsupport::DllPath();
  }
  void TearDown() override {
    Record().WaitForQuiet(300, 10000);
    EXPECT_TRUE(WaitUntilUnloaded(dll_, 10000));
    Finish();
  }

  void Start(PluginSession& plugin, const char* mode) {
    broadcasttest::WriteSettings(mode, broadcasttest::kTemplateId);
    std::string error;
    ASSERT_TRUE(plugin.Load(dll_, error)) << error;
    ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
    plugin.Enable();
  }

  std::wstring dll_;
};

// The host disables and unloads the plug-in while its workers still wait for
// slow replies: Disable stops the broadcast as "停止群发" would, waits for the
// sends in progress, and returns; nothing is sent after it, the report and
// the closing message are those of a stop, and the DLL goes.
TEST_F(WorkerLifetimeTest, DisableStopsTheBroadcastAndWaitsForItsSendsInProgress) {
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\",\"g4\",\"g5\",\"g6\",\"g7\",\"g8\"]");
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 400);
  broadcasttest::WriteLimits("300", "2");  // two at a time: the rest wait for a slot
  PluginSession plugin;
  Start(plugin, "Markdown");
  std::thread host([&] { plugin.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields); });
  ASSERT_TRUE(Record().WaitForCalls(abi::kSendGroupMarkdown, 2, 5000));
  const std::int64_t disableAt = NowUs();
  plugin.Disable();
  const std::int64_t disabledAt = NowUs();
  host.join();
  const std::size_t sendsAtDisable = Record().CallsTo(abi::kSendGroupMarkdown).size();
  plugin.Uninit();
  plugin.Unload();
  EXPECT_TRUE(WaitUntilUnloaded(dll_, 5000)) << "nothing holds the DLL once Disable has returned";

  // Disable waited for the two sends in progress, and for nothing else.
  EXPECT_LT(disabledAt - disableAt, 3000000);
  Sleep(600);
  const std::vector<HostCall> sends = Record().CallsTo(abi::kSendGroupMarkdown);
  EXPECT_EQ(sends.size(), sendsAtDisable);
  EXPECT_LT(sends.size(), 8u);
  for (const HostCall& send : sends) EXPECT_LT(send.microseconds, disabledAt);
  const std::vector<HostCall> said = testsupport::Only(Record().Calls(), abi::kSendGroupMessage);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[1].arguments.at(1), "\r\n群发已停止，已发送" + std::to_string(sends.size()) + "/8个群");
  bool logged = false;
  for (const HostCall& line : Record().CallsTo(abi::kLog))
    logged = logged || line.arguments.at(0) == "发群聊已停止（插件停用）";
  EXPECT_TRUE(logged);
  const std::vector<std::string> reports = broadcasttest::ReportNames();
  ASSERT_EQ(reports.size(), 1u);
  const broadcasttest::CsvRows rows = broadcasttest::ReadReport(reports[0]);
  ASSERT_EQ(rows.size(), 9u);  // the header and a row per target
  std::size_t stopped = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) stopped += rows[i].at(3) == broadcasttest::Utf8("已停止");
  EXPECT_EQ(stopped, 8 - sends.size());
}

// A host that unloads the plug-in without disabling it first: the workers
// finish their sends, one of them after a rate-limit answer, and the DLL goes
// with the last of them.
TEST_F(WorkerLifetimeTest, WorkersFinishTheirSendsWhenTheHostUnloadsWithoutDisable) {
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\",\"g4\",\"g5\"]");
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 400);
  Record().QueueReply(abi::kSendGroupMarkdown, host::RateLimitReply());  // g1 sends twice
  PluginSession plugin;
  Start(plugin, "Markdown");
  ASSERT_EQ(plugin.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields), 0);
  const std::size_t answeredBeforeUnload = Record().AnsweredCount(abi::kSendGroupMarkdown);
  plugin.Unload();
  const std::int64_t unloadedAt = NowUs();
  EXPECT_LT(answeredBeforeUnload, 5u) << "the replies were meant to be slower than the broadcast";
  EXPECT_NE(GetModuleHandleW(dll_.c_str()), nullptr) << "the workers hold the DLL";

  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 6, 15000));
  EXPECT_TRUE(WaitUntilUnloaded(dll_, 3000)) << "the DLL stayed loaded after every worker ended";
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
  Start(again, "Markdown");
  ASSERT_EQ(again.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields), 0);
  EXPECT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 11, 10000));
  Record().WaitForQuiet(300, 5000);
  again.Unload();
}

// The host unloads the plug-in (no Disable) while a host thread is inside a
// broadcast, in the dispatcher's 20 ms pause between two targets, with no
// worker alive or with one just ending: the dispatching thread keeps the DLL,
// the broadcast runs to its end, and the DLL goes after it. Fifty runs, at
// moments spread over the pauses, in both modes, counted from the start
// reply: the broadcast holds the DLL from before it, and no DLL can hold
// itself against an unload in the instant a host thread enters it.
TEST_F(WorkerLifetimeTest, AnUnloadDuringTheDispatchersPauseLeavesItRunning) {
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\"]");
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(run);
    const char* mode = run % 2 == 0 ? "Markdown" : "纯文本";
    const char* function = run % 2 == 0 ? abi::kSendGroupMarkdown : abi::kSendGroupMessage;
    Record().Reset();
    Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\"]");
    PluginSession plugin;
    Start(plugin, mode);
    std::thread host([&] { plugin.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields); });
    EXPECT_TRUE(Record().WaitForAnswers(abi::kSendGroupMessage, 1, 5000));  // 开始群发
    Sleep(static_cast<DWORD>(run % 25) * 3);  // 0 to 72 ms: before, between and after the targets
    plugin.Unload();
    host.join();
    ASSERT_TRUE(WaitUntilUnloaded(dll_, 10000));
    std::vector<std::string> targets;
    for (const HostCall& send : Record().CallsTo(function)) {
      if (send.arguments.at(0) != kGroup) targets.push_back(send.arguments.at(0));
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"g1", "g2", "g3"}));
  }
}

// The same while the dispatcher retries a worker's thread that cannot start:
// the test takes all free address space of the process, so that no thread
// stack can be had, unloads the plug-in during the retries, and gives the
// space back. The broadcast then goes on and the DLL goes after it.
TEST_F(WorkerLifetimeTest, AnUnloadDuringAThreadStartRetryLeavesItRunning) {
  Record().SetCachedGroups("[\"g1\",\"g2\"]");
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(run);
    Record().Reset();
    Record().SetCachedGroups("[\"g1\",\"g2\"]");
    PluginSession plugin;
    Start(plugin, "Markdown");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread host([&] {
      WaitForSingleObject(go, 5000);
      plugin.GroupMessage(kGroup, kOwner, std::string("发群聊") + kFields);
    });
    // The start message's record, made before the space is taken.
    std::vector<void*> taken = TakeFreeAddressSpace();
    SetEvent(go);
    Sleep(40 + static_cast<DWORD>(run % 10) * 5);  // in the retries (every 20 ms)
    plugin.Unload();
    Sleep(static_cast<DWORD>(run % 7) * 5);
    const bool couldNotStart = !CanStartAThread();
    GiveBack(taken);
    host.join();
    CloseHandle(go);
    EXPECT_TRUE(couldNotStart) << "the test could not keep threads from starting";
    ASSERT_TRUE(WaitUntilUnloaded(dll_, 10000));
    ASSERT_TRUE(Record().WaitForCalls(abi::kSendGroupMarkdown, 2, 10000));
  }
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
