// The archive of broadcasts end to end under Wine, where it is files and
// threads: Disable and Uninit while a command is still on its way in, a
// folder written by version 1.2 resumed and recalled, the same broadcast
// pasted twice, a group and a friend broadcast stopped together and both
// finished, and the platform's refusals filed as failures and sent again.
// The real Tovrel.dll is loaded into this process, which acts as the
// substitute host.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_support.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using broadcasttest::CsvRows;
using broadcasttest::GroupList;
using broadcasttest::GroupTexts;
using broadcasttest::Ids;
using broadcasttest::kFields;
using broadcasttest::Texts;
using broadcasttest::Utf8;
using broadcasttest::WaitForLog;
using host::HostCall;
using host::PluginSession;
using testsupport::kGroup;
using testsupport::kOwner;
using testsupport::Record;

constexpr const char* kRemoved = "{\"code\":11255,\"message\":\"机器人已被移出该群\"}";
constexpr unsigned kSlowMs = 3000;     // the slowed step of a command's way in
constexpr unsigned kCloseAtMs = 1500;  // Disable or Uninit, this long after the command

bool Delivered(const HostCall& call) {
  return call.reply && call.reply->rfind("{\"code\":0,\"message\":\"ok\"", 0) == 0;
}

// Deliveries of the target sends of `function` (not the master's chat), by target.
std::map<std::string, int> DeliveredTo(const char* function) {
  std::map<std::string, int> times;
  for (const HostCall& call : Record().CallsTo(function)) {
    if (call.arguments.at(0) != kGroup && call.arguments.at(0) != kOwner && Delivered(call)) {
      ++times[call.arguments[0]];
    }
  }
  return times;
}

bool WaitUntilUnloaded(const std::wstring& dll, unsigned timeoutMs) {
  for (unsigned waited = 0; GetModuleHandleW(dll.c_str()) != nullptr; waited += 10) {
    if (waited >= timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

// The plug-in's reads of the archive's JSON files (its index and jobs),
// slowed once by kSlowMs when armed: a command reading its history.
using CreateFileWFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
CreateFileWFunction g_createFile = nullptr;
std::atomic<bool> g_slowRead{false};

HANDLE WINAPI SlowArchiveRead(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
  if (access == GENERIC_READ && wcsstr(path, L"群发记录") != nullptr && wcsstr(path, L".json") != nullptr &&
      g_slowRead.exchange(false)) {
    Sleep(kSlowMs);
  }
  return g_createFile(path, access, share, security, disposition, flags, model);
}

class ArchiveTest : public broadcasttest::BroadcastFixture {
 protected:
  // Every broadcast and recall begun so far has ended.
  static bool WaitForEnds() { return broadcasttest::WaitForEnds(kEndsMaxMs); }
};

// Disable, or Uninit and FreeLibrary, while a command is on its way in: a
// 发群聊 whose 取缓存全部群 takes 3 s (in both modes), a 继续群发 and a
// 撤回群发 whose reading of the archive does. The command does not start, it
// says so before Disable returns, and nothing is sent or recalled after;
// unloaded, the DLL goes once the host's thread has left it.
TEST_F(ArchiveTest, DisableAndUninitCloseTheDoorOnCommandsOnTheirWayIn) {
  const std::wstring dll = testsupport::DllPath();
  struct Case {
    const char* mode;
    const char* command;
    bool unload;  // Uninit and FreeLibrary instead of Disable
  };
  const Case cases[] = {
      {"纯文本", "发群聊", false},   {"Markdown", "发群聊", false}, {"纯文本", "继续群发", false},
      {"纯文本", "撤回群发", false}, {"Markdown", "发群聊", true},  {"纯文本", "继续群发", true},
      {"纯文本", "撤回群发", true},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.command + (c.unload ? " Uninit" : " Disable"));
    if (!first) SetUp();
    first = false;
    Settings(c.mode);
    // A broadcast refused by two of its groups: something to resume and to recall.
    Record().SetCachedGroups(GroupList(5));
    Record().SetResponder(abi::kSendGroupMessage, [](const HostCall& call, std::optional<std::string>& reply) {
      if (call.arguments.at(0) != "g4" && call.arguments.at(0) != "g5") return false;
      reply = kRemoved;
      return true;
    });
    Master(std::string("发群聊") + kFields, "first");
    ASSERT_TRUE(WaitForLog("结束：已发送", 1, 20000));
    broadcasttest::WaitForQuiet();

    const bool start = std::string(c.command) == "发群聊";
    if (start) {
      Record().SetReplyDelay(abi::kGetCachedGroups, kSlowMs);
    } else {
      void* original = testsupport::ReplaceImport(GetModuleHandleW(dll.c_str()), "kernel32.dll", "CreateFileW",
                                                  reinterpret_cast<void*>(&SlowArchiveRead));
      ASSERT_NE(original, nullptr) << "the DLL imports CreateFileW";
      if (original != reinterpret_cast<void*>(&SlowArchiveRead))
        g_createFile = reinterpret_cast<CreateFileWFunction>(original);
      g_slowRead = true;
    }
    const std::string text = start ? std::string("发群聊") + kFields : c.command;
    std::thread host([&] { Master(text, "way-in"); });
    Sleep(kCloseAtMs);
    if (c.unload) {
      plugin_.Uninit();
      plugin_.Unload();
    } else {
      plugin_.Disable();
    }
    const std::uint64_t closed = Record().LastSequence();
    host.join();
    if (c.unload) {
      EXPECT_TRUE(WaitUntilUnloaded(dll, 10000)) << "the DLL stayed loaded";
    }
    Sleep(500);
    broadcasttest::WaitForQuiet();

    if (start) {
      EXPECT_EQ(Record().CallsTo(abi::kGetCachedGroups).size(), 2u);
    } else {
      EXPECT_FALSE(g_slowRead.exchange(false)) << "the slowed read was not reached";
    }
    for (const HostCall& call : Record().CallsSince(closed)) {
      EXPECT_FALSE(host::IsSendFunction(call.function)) << call.function << " " << call.arguments.at(0);
      EXPECT_NE(call.function, abi::kRecallGroupMessage);
    }
    const Texts said = GroupTexts();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "\r\n插件已停用，没有开始群发");
    Record().SetReplyDelay(abi::kGetCachedGroups, 0);
    Record().SetResponder(abi::kSendGroupMessage, nullptr);
    TearDown();
  }
}

// A 群发记录 folder written by version 1.2 (a broadcast to 8 groups in plain
// text, stopped after 4: its job, version 1, and its report, no index),
// under this version: "继续群发" sends exactly the other 4, and "撤回群发"
// then takes back all 8 messages with their IDs. The plug-in's recall
// window is set wide enough for the folder's send times; the substitute
// host answers the recalls of the folder's messages (sent by another host
// process) as the platform would.
TEST_F(ArchiveTest, AFolderOfVersion12ResumesAndRecalls) {
  const std::wstring fixtures = testsupport::PathFromEnvironment("TOVREL_FIXTURES");
  if (fixtures.empty()) GTEST_SKIP() << "TOVREL_FIXTURES is not set";
  plugin_.Unload();
  const std::wstring from = fixtures + L"\\archive_1.2\\群发记录\\";
  const std::wstring to = PluginSession::DataFolder() + L"群发记录\\";
  ASSERT_TRUE(CreateDirectoryW(to.c_str(), nullptr));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((from + L"*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::size_t files = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ASSERT_TRUE(CopyFileW((from + found.cFileName).c_str(), (to + found.cFileName).c_str(), FALSE));
    ++files;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  ASSERT_EQ(files, 2u);
  broadcasttest::WriteSetting("群发", "撤回时限秒数", "2000000000");
  broadcasttest::WriteSettings("纯文本", broadcasttest::kTemplateId);
  std::string error;
  ASSERT_TRUE(plugin_.Load(testsupport::DllPath(), error)) << error;
  ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
  plugin_.Enable();

  Master("继续群发");
  ASSERT_TRUE(WaitForLog("结束：已发送", 1, 20000));
  broadcasttest::WaitForQuiet();
  const Texts said = GroupTexts();
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said[0], "\r\n继续群发：上次发群聊共8个群，已发送4个，现在发送剩余的4个");
  EXPECT_EQ(said.back(), "\r\n发送完成，总共4个群");
  EXPECT_EQ(DeliveredTo(abi::kSendGroupMessage),
            (std::map<std::string, int>{{"30005", 1}, {"30006", 1}, {"30007", 1}, {"30008", 1}}));

  // The folder's messages, as its report gives them.
  const std::set<std::pair<std::string, std::string>> earlier = {
      {"30001", "M2"}, {"30002", "M3"}, {"30003", "M4"}, {"30004", "M5"}};
  Record().SetResponder(abi::kRecallGroupMessage, [&](const HostCall& call, std::optional<std::string>& reply) {
    if (earlier.count({call.arguments.at(0), call.arguments.at(1)}) == 0) return false;
    reply = "1";
    return true;
  });
  std::set<std::pair<std::string, std::string>> expected = earlier;
  for (const HostCall& call : Record().CallsTo(abi::kSendGroupMessage)) {
    if (call.arguments.at(0) == kGroup || !Delivered(call)) continue;
    const std::size_t at = call.reply->find("\"id\":\"") + 6;
    expected.insert({call.arguments[0], call.reply->substr(at, call.reply->find('"', at) - at)});
  }
  Master("撤回群发");
  ASSERT_TRUE(WaitForLog("撤回群发结束", 1, 20000));
  broadcasttest::WaitForQuiet();
  std::set<std::pair<std::string, std::string>> recalled;
  for (const HostCall& call : Record().CallsTo(abi::kRecallGroupMessage)) {
    EXPECT_TRUE(recalled.insert({call.arguments.at(0), call.arguments.at(1)}).second) << call.arguments[0];
  }
  EXPECT_EQ(recalled, expected);
  EXPECT_EQ(GroupTexts().back(), "\r\n撤回完成：已撤回8条，撤回失败0条，超过撤回时限0条，没有消息ID的0条");
  Record().SetResponder(abi::kRecallGroupMessage, nullptr);
}

// The same 发群聊 pasted twice, 0.3 s apart, over 300 groups whose sends are
// slowed: the second is refused while the first runs, and every group gets
// one message, in one report.
TEST_F(ArchiveTest, TheSameBroadcastPastedTwiceRunsOnce) {
  Settings("Markdown");
  Record().SetCachedGroups(GroupList(300));
  Record().SetReplyDelay(abi::kSendGroupMarkdown, 100);
  const std::string command = std::string("发群聊") + kFields;
  std::thread first([&] { Master(command, "paste1"); });
  Sleep(300);
  Master(command, "paste2");
  first.join();
  ASSERT_TRUE(WaitForLog("结束：已发送", 1, 30000));
  broadcasttest::WaitForQuiet();
  EXPECT_EQ(broadcasttest::CountContaining(GroupTexts(), "\r\n有群发正在进行，请等它完成或先发送“停止群发”"), 1u);
  const std::map<std::string, int> delivered = DeliveredTo(abi::kSendGroupMarkdown);
  EXPECT_EQ(delivered.size(), 300u);
  for (const auto& [target, times] : delivered) EXPECT_EQ(times, 1) << target;
  EXPECT_EQ(broadcasttest::ReportNames().size(), 1u);
  EXPECT_EQ(broadcasttest::LogCount("开始：共"), 1u);
}

// A group and a friend broadcast stopped together; "继续群发" again and
// again delivers every remaining target of both, each once, then says that
// everything was sent.
TEST_F(ArchiveTest, TwoStoppedTogetherAreBothFinished) {
  Settings("Markdown");
  const Texts groups = Ids(100);
  const Texts users = Ids(100, 1, "u");
  Record().SetCachedGroups(GroupList(groups));
  std::string friendFile = "[修仙ID]\r\n";
  for (const std::string& user : users) friendFile += user + "=1\r\n";
  broadcasttest::WriteFriendFile(friendFile);
  std::thread groupBroadcast([&] { Master(std::string("发群聊") + kFields, "b1"); });
  std::thread friendBroadcast([&] { Master(std::string("发好友") + kFields, "b2"); });
  Sleep(800);
  Master("停止群发", "stop");
  groupBroadcast.join();
  friendBroadcast.join();
  ASSERT_TRUE(WaitForLog("结束：已发送", 2, 20000));
  broadcasttest::WaitForQuiet();
  const std::size_t sentBefore =
      DeliveredTo(abi::kSendGroupMarkdown).size() + DeliveredTo(abi::kSendPrivateMarkdown).size();
  ASSERT_LT(sentBefore, 200u) << "both were stopped";

  for (int round = 1; round <= 3; ++round) {
    Master("继续群发", "resume" + std::to_string(round));
    WaitForEnds();
    broadcasttest::WaitForQuiet();
  }
  std::map<std::string, int> delivered = DeliveredTo(abi::kSendGroupMarkdown);
  for (const auto& [user, times] : DeliveredTo(abi::kSendPrivateMarkdown)) delivered[user] += times;
  EXPECT_EQ(delivered.size(), 200u);
  for (const auto& [target, times] : delivered) EXPECT_EQ(times, 1) << target;
  EXPECT_EQ(GroupTexts().back(), "\r\n上次的群发已全部发送，无需继续");
}

// A platform that answers three groups with a refusal: the report says 失败
// for exactly those, the closing message and the end line count them, and
// "继续群发" sends to them and to no one else.
TEST_F(ArchiveTest, RefusalsAreFailuresThatAResumeSendsAgain) {
  Settings("纯文本");
  Record().SetCachedGroups(GroupList(30));
  const std::set<std::string> refusing = {"g3", "g7", "g11"};
  Record().SetResponder(abi::kSendGroupMessage, [&](const HostCall& call, std::optional<std::string>& reply) {
    if (refusing.count(call.arguments.at(0)) == 0) return false;
    reply = kRemoved;
    return true;
  });
  Master(std::string("发群聊") + kFields);
  ASSERT_TRUE(WaitForLog("结束：已发送", 1, 20000));
  broadcasttest::WaitForQuiet();
  const Texts names = broadcasttest::ReportNames();
  ASSERT_EQ(names.size(), 1u);
  const CsvRows rows = broadcasttest::ReadReport(names[0]);
  ASSERT_EQ(rows.size(), 31u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 8u);
    EXPECT_EQ(rows[i][3], Utf8(refusing.count(rows[i][0]) ? "失败" : "已发送")) << rows[i][0];
  }
  EXPECT_EQ(GroupTexts().back(), "\r\n发送完成，总共30个群\r\n其中3个平台拒收，详见送达记录");
  EXPECT_EQ(broadcasttest::LogCount("发群聊结束：已发送27个，放弃0个，已停止0个，失败3个"), 1u);

  Record().SetResponder(abi::kSendGroupMessage, nullptr);
  const std::uint64_t mark = Record().LastSequence();
  Master("继续群发");
  ASSERT_TRUE(WaitForLog("结束：已发送", 2, 20000));
  broadcasttest::WaitForQuiet();
  std::map<std::string, int> resent;
  for (const HostCall& call : Record().CallsSince(mark)) {
    if (call.function == abi::kSendGroupMessage && call.arguments.at(0) != kGroup) ++resent[call.arguments[0]];
  }
  EXPECT_EQ(resent, (std::map<std::string, int>{{"g11", 1}, {"g3", 1}, {"g7", 1}}));
}

}  // namespace
