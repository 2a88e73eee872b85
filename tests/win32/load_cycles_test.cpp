// Cycles: the plug-in loaded, initialised, enabled, used, disabled and
// unloaded again and again, and a thousand broadcasts in a row. The
// process's handles, threads and memory are measured after a warm-up batch
// (Wine and the C runtime allocate once on first use) and again after the
// measured batch, each time once the workers have ended; they must come back
// to where they were.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_support.h"
#include "host_functions.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "load_fixture.h"
#include "load_support.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostRecord;
using host::PluginSession;
using loadtest::BroadcastBooks;
using loadtest::ProcessFigures;

using loadtest::kGroup;
using loadtest::kOwner;
using loadtest::kRest;

using testsupport::Record;

// What may remain after a batch, beyond the figures before it: a few
// handles and a little heap of Wine's own bookkeeping. Per real unload of the
// DLL the toolchain's runtime keeps about 230 bytes of its own (the locks of
// its exception-frame registration, which it never destroys); anything of
// the plug-in's own (its state, its API table, a dictionary, a table of the
// hash table registry) would be far more.
constexpr DWORD kHandleSlack = 4;
constexpr SIZE_T kHeapSlackBytes = 64 * 1024;
constexpr SIZE_T kHeapPerUnloadBytes = 384;

// The measured batches get no rate-limit replies: under Wine every
// evaluation in the script control keeps memory of Wine's own (about 1.4 KB
// for one Eval of a short object in a bare engine made and released by a
// program without the plug-in; a reply that the plug-in reads keeps about
// 4 KB); the rate limits are counted under load in the mixed and fault tests.
constexpr int kMeasuredRateLimits = 0;

class LoadCyclesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::RemoveTree(PluginSession::DataRoot());
    Record().Reset();
    Record().SetCachedGroups("[\"g1\",\"g2\"]");
    broadcasttest::WriteMaster(kOwner);
    broadcasttest::WriteSettings("Markdown", "tpl");
    broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\n");
    dll_ = testsupport::DllPath();
  }
  void TearDown() override {
    Record().Reset();
    testsupport::RemoveTree(PluginSession::DataRoot());
  }

  // Every expected send answered, the workers gone, the DLL unloaded (when
  // it should be), then the record forgotten: the process as it rests.
  void Settle(const BroadcastBooks& books, bool expectUnloaded) {
    EXPECT_TRUE(books.WaitForExpectedSends(60000)) << books.SendsSeen() << " of " << books.ExpectedSends();
    EXPECT_EQ(loadtest::FirstLines(books.Check(Record().Calls())), "");
    if (expectUnloaded) {
      for (int i = 0; i < 500 && GetModuleHandleW(dll_.c_str()) != nullptr; ++i) Sleep(10);
      EXPECT_EQ(GetModuleHandleW(dll_.c_str()), nullptr) << "the DLL stayed loaded";
    }
    Record().Reset();
  }

  void ExpectBackWhereItWas(const ProcessFigures& before, const ProcessFigures& after, const char* what,
                            std::size_t unloads) {
    loadtest::Report(std::string(what) + ", before: " + loadtest::Describe(before));
    loadtest::Report(std::string(what) + ", after:  " + loadtest::Describe(after));
    EXPECT_LE(after.handles, before.handles + kHandleSlack) << what;
    EXPECT_LE(after.threads, before.threads) << what;
    EXPECT_LE(after.heaps, before.heaps) << what;
    // Each load of the DLL once kept a TLS index of its thread library; after
    // about a thousand loads the next one aborted the process.
    EXPECT_LE(after.freeTlsIndex, before.freeTlsIndex) << what;
    EXPECT_LE(after.heapBytesInUse, before.heapBytesInUse + kHeapSlackBytes + kHeapPerUnloadBytes * unloads)
        << what << " after " << unloads << " unloads";
  }

  std::wstring dll_;
};

// One cycle as the host runs it, with the master's count in both chats and,
// every few cycles, a broadcast whose workers outlive the unload: that cycle
// unloads without Disable, which would stop the broadcast (the next cycle
// waits until the workers have ended and the DLL is really gone, so that
// every cycle loads it afresh).
void LifecycleCycle(const std::wstring& dll, BroadcastBooks& books, std::size_t index) {
  PluginSession plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(dll, error)) << error;
  if (index % 2 == 0) {
    ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
    plugin.Enable();
  } else {
    // The host's calls may come from any of its threads, and threads end.
    std::thread other([&] {
      EXPECT_EQ(plugin.InitWithHostFunctions(), 1);
      plugin.Enable();
    });
    other.join();
  }
  EXPECT_EQ(plugin.GroupMessage(kGroup, kOwner, "#设置主人 1234567890"), 1);
  plugin.GroupMessage(kGroup, kOwner, "取缓存全部群");
  plugin.FriendMessage(kOwner, "取缓存全部群");
  if (index % 8 == 0) {
    const std::string tag = books.NewTag();
    books.Expect(tag, {"g1", "g2"});
    plugin.GroupMessage(kGroup, kOwner, "发群聊" + tag + kRest);
    plugin.Unload();
    for (int i = 0; i < 4000 && GetModuleHandleW(dll.c_str()) != nullptr; ++i) Sleep(5);
    ASSERT_EQ(GetModuleHandleW(dll.c_str()), nullptr) << "cycle " << index << ": the DLL stayed loaded";
    return;
  }
  plugin.Disable();
  plugin.Enable();  // enabled again without a new Init
  plugin.Init(host::ApiTableText());
  plugin.Disable();
  plugin.Uninit();
  plugin.Unload();
  for (int i = 0; i < 1000 && GetModuleHandleW(dll.c_str()) != nullptr; ++i) Sleep(5);
  ASSERT_EQ(GetModuleHandleW(dll.c_str()), nullptr) << "cycle " << index << ": the DLL stayed loaded";
}

TEST_F(LoadCyclesTest, InitEnableDisableCyclesGiveBackTheirHandlesThreadsAndMemory) {
  const std::size_t cycles = loadtest::Sized<std::size_t>(160, 2000);
  auto books = std::make_shared<BroadcastBooks>(kMeasuredRateLimits);

  const auto batch = [&](std::size_t n) {
    books->Install();
    Record().SetCachedGroups("[\"g1\",\"g2\"]");
    for (std::size_t i = 0; i < n && !HasFatalFailure(); ++i) LifecycleCycle(dll_, *books, i);
    Settle(*books, true);
  };
  batch(24);  // warm-up
  loadtest::SteadyThreadCount();
  const ProcessFigures before = loadtest::Measure();
  const double start = loadtest::Seconds();
  books = std::make_shared<BroadcastBooks>(kMeasuredRateLimits);
  batch(cycles);
  const double seconds = loadtest::Seconds() - start;
  books.reset();  // the books' own records are not the plug-in's
  loadtest::WaitForThreads(before.threads, 10000);
  const ProcessFigures after = loadtest::Measure();
  char line[200];
  std::snprintf(line, sizeof line,
                "%zu cycles of load, Init, Enable, messages, Disable, Enable, Init, Disable, Uninit, unload in %.1f s; "
                "%.0f bytes of heap kept per cycle",
                cycles, seconds,
                (static_cast<double>(after.heapBytesInUse) - static_cast<double>(before.heapBytesInUse)) / cycles);
  loadtest::Report(line);
  ExpectBackWhereItWas(before, after, "cycles", cycles);
}

// A thousand broadcasts in a row from one loaded plug-in, a hundred at a
// time in each send mode, to the cached groups and to the friend file.
TEST_F(LoadCyclesTest, AThousandBroadcastsInARowGiveBackTheirHandlesThreadsAndMemory) {
  const std::size_t broadcasts = loadtest::Sized<std::size_t>(1000, 10000);
  Record().SetCachedGroups("[\"g1\"]");
  PluginSession plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(dll_, error)) << error;
  ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
  plugin.Enable();

  auto books = std::make_shared<BroadcastBooks>(kMeasuredRateLimits);
  const auto batch = [&](std::size_t n) {
    books->Install();
    Record().SetCachedGroups("[\"g1\"]");
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 100 == 0) {
        broadcasttest::WriteSettings(i % 200 == 0 ? "Markdown" : "纯文本", "tpl");
        plugin.Enable();
      }
      const std::string tag = books->NewTag();
      const bool friends = i % 4 == 3;
      books->Expect(tag, {friends ? "u1" : "g1"});
      // One broadcast of a kind runs at a time: while a Markdown one is still
      // with its worker, the next of its kind is refused, and sent again.
      for (int attempt = 0; attempt < 5000; ++attempt) {
        const std::uint64_t mark = Record().LastSequence();
        EXPECT_EQ(plugin.GroupMessage(kGroup, kOwner, (friends ? "发好友" : "发群聊") + tag + kRest), 0);
        bool refused = false;
        for (const host::HostCall& call : Record().CallsSince(mark)) {
          refused = refused || (call.function == abi::kSendGroupMessage &&
                                call.arguments.at(1).find("有群发正在进行") != std::string::npos);
        }
        if (!refused) break;
        Sleep(1);
      }
    }
    Settle(*books, false);
  };
  batch(100);  // warm-up, both modes
  loadtest::SteadyThreadCount();
  const ProcessFigures before = loadtest::Measure();
  const double start = loadtest::Seconds();
  books = std::make_shared<BroadcastBooks>(kMeasuredRateLimits);
  batch(broadcasts);
  const double seconds = loadtest::Seconds() - start;
  books.reset();
  loadtest::WaitForThreads(before.threads, 10000);
  const ProcessFigures after = loadtest::Measure();
  char line[200];
  std::snprintf(line, sizeof line,
                "%zu broadcasts in a row (%zu targets, half plain text, half from workers) in %.1f s", broadcasts,
                broadcasts, seconds);
  loadtest::Report(line);
  ExpectBackWhereItWas(before, after, "broadcasts", 0);
  plugin.Unload();
}

}  // namespace
