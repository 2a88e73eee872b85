// The fixture of the suite's fault tests: the real DLL loaded in this
// process with the substitute host's table, a bound master, settings, two
// cached groups and a friend file of two users; and the few steps every test
// takes (a send mode, a master's command, a broadcast under the books).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "broadcast_support.h"
#include "host_record.h"
#include "load_support.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace loadtest {

using testsupport::kGroup;
using testsupport::kOwner;
inline constexpr const char* kPlainMode = "纯文本";
inline constexpr const char* kMarkdownMode = "Markdown";
// The seven fields after a broadcast's tag.
inline constexpr const char* kRest = "::一::二::A,B::https://a/1,https://a/2::看过::2::0";

// n IDs: prefix followed by first, first + 1, ...
inline std::vector<std::string> Ids(const char* prefix, std::size_t n, std::size_t first = 0) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < n; ++i) ids.push_back(prefix + std::to_string(first + i));
  return ids;
}

// A JSON array of the IDs, as the host answers "取缓存全部群".
inline std::string GroupList(const std::vector<std::string>& ids) {
  std::string text = "[";
  for (const std::string& id : ids) text += (text.size() > 1 ? ",\"" : "\"") + id + "\"";
  return text + "]";
}

class LoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::RemoveTree(host::PluginSession::DataRoot());
    Record().Reset();
    Record().SetCachedGroups(GroupList({"g1", "g2"}));
    broadcasttest::WriteMaster(kOwner);
    broadcasttest::WriteSettings(kMarkdownMode, "tpl");
    broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\nu2=2\r\n");
    dll_ = testsupport::DllPath();
    std::string error;
    ASSERT_TRUE(plugin_.Load(dll_, error)) << error;
    ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
    plugin_.Enable();
  }

  void TearDown() override {
    Record().WaitForQuiet(300, 30000);  // workers still sending
    plugin_.Unload();
    for (int i = 0; i < 2000 && GetModuleHandleW(dll_.c_str()) != nullptr; ++i) Sleep(5);
    EXPECT_EQ(GetModuleHandleW(dll_.c_str()), nullptr) << "the DLL stayed loaded";
    Record().Reset();
    testsupport::RemoveTree(host::PluginSession::DataRoot());
  }

  static host::HostRecord& Record() { return host::HostRecord::Instance(); }

  // The plug-in unloaded and loaded again, for a case of its own: its state
  // goes, the bot's pace among it, which the rate-limit answers of one case
  // widen for the next.
  void Reload() {
    Record().WaitForQuiet(300, 30000);
    plugin_.Unload();
    for (int i = 0; i < 2000 && GetModuleHandleW(dll_.c_str()) != nullptr; ++i) Sleep(5);
    std::string error;
    ASSERT_TRUE(plugin_.Load(dll_, error)) << error;
    ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
    plugin_.Enable();
  }

  void Mode(const char* mode, const std::string& templateId = "tpl") {
    broadcasttest::WriteSettings(mode, templateId);
    plugin_.Enable();
  }

  // A group message from the master; what the host heard meanwhile.
  std::vector<host::HostCall> Master(const std::string& text) {
    const std::uint64_t mark = Record().LastSequence();
    plugin_.GroupMessage(kGroup, kOwner, text);
    return Record().CallsSince(mark);
  }

  // One broadcast under the books to the targets it should reach: "发群聊"
  // (friends false) or "发好友", with the books' tag as its title.
  void Broadcast(BroadcastBooks& books, bool friends, const std::vector<std::string>& targets) {
    const std::string tag = books.NewTag();
    books.Expect(tag, targets);
    EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, (friends ? "发好友" : "发群聊") + tag + kRest), 0);
  }

  // Waits for every expected send and checks them all.
  void ExpectBooksBalance(const BroadcastBooks& books, unsigned timeoutMs = 60000) {
    EXPECT_TRUE(books.WaitForExpectedSends(timeoutMs)) << books.SendsSeen() << " of " << books.ExpectedSends();
    EXPECT_EQ(FirstLines(books.Check(Record().Calls())), "");
  }

  host::PluginSession plugin_;
  std::wstring dll_;
};

}  // namespace loadtest
