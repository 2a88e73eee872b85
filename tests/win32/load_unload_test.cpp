// The DLL unloaded in the middle of a broadcast: the host disables and
// unloads the plug-in while its workers still wait for slow replies and get
// rate-limit answers, and loads it again while the workers of earlier loads
// still send. Every target gets its sends, the DLL goes with the last
// worker, and the threads and handles come back to where they were.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "broadcast_support.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "load_fixture.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using host::HostRecord;
using host::PluginSession;
using loadtest::BroadcastBooks;
using loadtest::GroupList;
using loadtest::Ids;
using loadtest::kGroup;
using loadtest::kOwner;
using loadtest::kRest;
using Texts = std::vector<std::string>;

constexpr const char* kBusyText = "有群发正在进行，请等它完成或先发送“停止群发”";

using testsupport::Record;

class UnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::RemoveTree(PluginSession::DataRoot());
    Record().Reset();
    broadcasttest::WriteMaster(kOwner);
    broadcasttest::WriteSettings("Markdown", "tpl");
    dll_ = testsupport::DllPath();
  }
  void TearDown() override {
    Record().Reset();
    testsupport::RemoveTree(PluginSession::DataRoot());
  }

  // One broadcast with rate-limit answers first: Wine makes its script and
  // COM objects once, on first use, and they are not the plug-in's.
  void WarmUp() {
    Record().SetCachedGroups(GroupList({"w1", "w2", "w3"}));
    auto books = std::make_shared<BroadcastBooks>(loadtest::ReplyRules{1, true});
    books->Install();
    PluginSession plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(dll_, error)) << error;
    ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
    plugin.Enable();
    const std::string tag = books->NewTag();
    books->Expect(tag, {"w1", "w2", "w3"});
    plugin.GroupMessage(kGroup, kOwner, "发群聊" + tag + kRest);
    plugin.Unload();
    ASSERT_TRUE(books->WaitForExpectedSends(20000));
    ASSERT_TRUE(WaitUntilUnloaded(10000));
    Record().Reset();
  }

  bool WaitUntilUnloaded(unsigned timeoutMs) const {
    for (unsigned waited = 0; GetModuleHandleW(dll_.c_str()) != nullptr; waited += 5) {
      if (waited >= timeoutMs) return false;
      Sleep(5);
    }
    return true;
  }

  std::wstring dll_;
};

TEST_F(UnloadTest, TheHostUnloadsTheDllWithoutDisableWhileItsWorkersStillSend) {
  const std::size_t targets = loadtest::Sized<std::size_t>(100, 1000);
  const Texts groups = Ids("g", targets);
  const Texts friends = Ids("u", targets / 4);
  std::string friendFile = "[修仙ID]\r\n";
  for (const std::string& f : friends) friendFile += f + "=1\r\n";
  broadcasttest::WriteFriendFile(friendFile);
  WarmUp();
  const DWORD baseThreads = loadtest::SteadyThreadCount();
  const loadtest::ProcessFigures before = loadtest::Measure();

  loadtest::FaultCase fault;
  Record().SetCachedGroups(GroupList(groups));
  // Slow replies, and up to two rate-limit answers for one target in eight.
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 300);
  Record().SetReplyDelay(abi::kSendPrivateMarkdown, 300);
  auto books =
      std::make_shared<BroadcastBooks>(loadtest::ReplyRules{2, false, host::SentReply(), host::RateLimitReply(), 8});
  books->Install();
  PluginSession plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(dll_, error)) << error;
  ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
  plugin.Enable();
  const std::string friendTag = books->NewTag();
  books->Expect(friendTag, friends);
  ASSERT_EQ(plugin.GroupMessage(kGroup, kOwner, "发好友" + friendTag + kRest), 0);
  const std::string groupTag = books->NewTag();
  books->Expect(groupTag, groups);
  ASSERT_EQ(plugin.GroupMessage(kGroup, kOwner, "发群聊" + groupTag + kRest), 0);
  // The host lets go at once, without Disable (which would stop the
  // broadcasts first): the unload alone.
  plugin.Unload();
  const std::uint64_t seenAtUnload = books->SendsSeen();
  const std::size_t answeredAtUnload =
      Record().AnsweredCount(abi::kSendGroupMarkdown) + Record().AnsweredCount(abi::kSendPrivateMarkdown);
  const DWORD threadsAtUnload = loadtest::ThreadCount();
  // The group broadcast's dispatcher runs on the host's thread, so every
  // target may have had its first send when the message returns (the long
  // form's 1,000 groups do): what the workers outlive is their replies.
  EXPECT_LT(answeredAtUnload, books->ExpectedSends()) << "the workers were meant to be inside sends at the unload";
  EXPECT_NE(GetModuleHandleW(dll_.c_str()), nullptr) << "the workers hold the DLL";

  ASSERT_TRUE(books->WaitForExpectedSends(120000)) << books->SendsSeen() << " of " << books->ExpectedSends();
  EXPECT_TRUE(WaitUntilUnloaded(10000)) << "the DLL stayed loaded after the last worker";
  EXPECT_EQ(loadtest::FirstLines(books->Check(Record().Calls())), "");
  EXPECT_TRUE(loadtest::WaitForThreads(baseThreads, 10000)) << loadtest::DescribeThreads();
  const std::uint64_t expected = books->ExpectedSends();
  Record().Reset();
  books.reset();
  const loadtest::ProcessFigures after = loadtest::Measure();
  char line[300];
  std::snprintf(line, sizeof line,
                "unloaded in the middle of broadcasts to %zu groups and %zu users, %llu of %llu sends made (%zu "
                "answered) and %lu threads running; the rest made afterwards",
                groups.size(), friends.size(), static_cast<unsigned long long>(seenAtUnload),
                static_cast<unsigned long long>(expected), answeredAtUnload,
                static_cast<unsigned long>(threadsAtUnload));
  loadtest::Report(line);
  loadtest::Report("unload in a broadcast, before: " + loadtest::Describe(before));
  loadtest::Report("unload in a broadcast, after:  " + loadtest::Describe(after));
  EXPECT_LE(after.handles, before.handles + 4);
  EXPECT_LE(after.threads, before.threads) << loadtest::DescribeThreads();
}

// The host unloads and loads the plug-in again and again while the workers of
// each load still send: a load while workers hold the DLL finds the same
// plug-in (its state lives on) and Init loads the table into it again.
TEST_F(UnloadTest, ReloadsWhileTheWorkersOfEarlierLoadsStillSend) {
  const int rounds = loadtest::Sized(6, 40);
  const DWORD baseThreads = loadtest::SteadyThreadCount();
  loadtest::FaultCase fault;
  const Texts groups = Ids("r", 12);
  Record().SetCachedGroups(GroupList(groups));
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 250);
  auto books =
      std::make_shared<BroadcastBooks>(loadtest::ReplyRules{1, false, host::SentReply(), host::RateLimitReply(), 4});
  books->Install();
  std::size_t stillLoaded = 0;
  std::size_t refused = 0;
  for (int round = 0; round < rounds; ++round) {
    stillLoaded += GetModuleHandleW(dll_.c_str()) != nullptr ? 1 : 0;
    PluginSession plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(dll_, error)) << error;
    ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
    plugin.Enable();
    const std::string tag = books->NewTag();
    books->Expect(tag, groups);
    const std::uint64_t mark = Record().LastSequence();
    ASSERT_EQ(plugin.GroupMessage(kGroup, kOwner, "发群聊" + tag + kRest), 0);
    // A load onto the state of an earlier one, whose broadcast still runs,
    // refuses another (one of a kind at a time): that one sends nothing.
    for (const HostCall& call : Record().CallsSince(mark)) {
      if (call.function == abi::kSendGroupMessage && call.arguments.at(1) == std::string("\r\n") + kBusyText) {
        books->Withdraw(tag);
        ++refused;
      }
    }
    plugin.Unload();  // without Disable, which would stop the broadcast
  }
  EXPECT_GT(stillLoaded, 0u) << "no load found workers of an earlier one";
  ASSERT_TRUE(books->WaitForExpectedSends(120000)) << books->SendsSeen() << " of " << books->ExpectedSends();
  EXPECT_TRUE(WaitUntilUnloaded(10000));
  EXPECT_EQ(loadtest::FirstLines(books->Check(Record().Calls())), "");
  EXPECT_TRUE(loadtest::WaitForThreads(baseThreads, 10000));
  char line[240];
  std::snprintf(line, sizeof line,
                "%d loads and unloads during broadcasts, %zu of them onto a DLL still held by workers (%zu "
                "broadcasts refused while an earlier one ran)",
                rounds, stillLoaded, refused);
  loadtest::Report(line);
}

}  // namespace
