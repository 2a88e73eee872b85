// What the native tests of broadcasts share: the fake host and clock of
// fake_host.h under a fixture that gives each test a data folder of its own
// under /tmp, and readers of what the host received and the reports hold.
//
// Threads of a test are std::jthread: a failed ASSERT returns from the test
// with the thread joined, not left to end the program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "commands/broadcast/registry.h"
#include "commands/broadcast/start.h"
#include "fake_host.h"
#include "hostapi/host_abi.h"
#include "platform/codepage.h"

namespace tovrel::broadcasttest {

namespace abi = hostabi;
namespace fs = std::filesystem;
using fakehost::Call;
using fakehost::FakeContext;
using fakehost::FakeHost;
using Texts = std::vector<std::string>;

constexpr const char* kFields = "标题::一::二::A,B::https://a,https://b::看过::1::2";
const std::string kRateLimited = "{\"code\":22009,\"message\":\"接口调用超过频率限制\"}";
const std::string kOk = "{\"code\":0,\"message\":\"ok\"}";
constexpr std::int64_t kMs = 1000;  // microseconds

inline std::string Utf8(const std::string& gbk) { return WideToUtf8(GbkToWide(gbk)); }

// The master's message `text` in group g0.
inline GroupMessage MasterMessage(const std::string& text) {
  GroupMessage message;
  message.groupId = "g0";
  message.senderId = "master";
  message.messageId = "m1";
  message.text = text;
  return message;
}

// The master's command `word` with the eight fields.
inline GroupMessage Command(const std::string& word) { return MasterMessage(word + kFields); }

// The group replies (arguments 1) in the command's group.
inline Texts GroupReplies() {
  Texts replies;
  for (const Call& call : FakeHost::Instance().CallsTo(abi::kSendGroupMessage)) {
    if (call.arguments.at(0) == "g0") replies.push_back(call.arguments.at(1));
  }
  return replies;
}

// Every line of a file, CR LF ends removed.
inline Texts FileLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Texts lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::string TempFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("tovrel-run-test-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string() + "/";
}

// The report's result column of a row (the fourth field; the rows here hold
// no quoted fields before it).
inline std::string ResultOf(const std::string& row) {
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) at = row.find(',', at) + 1;
  return row.substr(at, row.find(',', at) - at);
}

// A test with a fake context whose data folder is its own.
class BroadcastFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHost::Instance().Reset();
    folder_ = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    context_.SetDataFolder(folder_);
  }
  void TearDown() override {
    // Every run has left the registry, every thread has left it.
    EXPECT_TRUE(context_.Broadcasts().WaitUntilIdle(10000));
    FakeHost::Instance().Reset();
  }

  void Groups(const Texts& ids) {
    std::string json = "[";
    for (const std::string& id : ids) json += (json.size() > 1 ? ",\"" : "\"") + id + "\"";
    FakeHost::Instance().SetCachedGroups(json + "]");
  }
  void Groups(int n) {
    Texts ids;
    for (int i = 1; i <= n; ++i) ids.push_back("g" + std::to_string(i));
    Groups(ids);
  }

  // A friend file of the users u1 ... un under the test's own host directory.
  void Friends(int n) {
    const std::string directory = folder_ + "host";
    fs::create_directories(directory + "/插件数据/Ombrisk");
    std::ofstream file(directory + "/插件数据/Ombrisk/修仙ID.ini", std::ios::binary);
    file << "[修仙ID]\r\n";
    for (int i = 1; i <= n; ++i) file << "u" << i << "=1\r\n";
    context_.SetRunDirectory(directory);
  }

  CommandOutcome Broadcast(SendMode mode, BroadcastKind kind = BroadcastKind::kGroups) {
    context_.mode = mode;
    return StartBroadcast(context_, Command(KindOf(kind).word), kind);
  }

  // The report files in the folder (.csv), by name without ".csv": a
  // broadcast's report before those of its resumes and recalls.
  Texts ReportFiles() {
    Texts stems;
    if (!fs::exists(folder_ + "群发记录")) return stems;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_ + "群发记录")) {
      if (entry.path().extension() == ".csv") stems.push_back(entry.path().stem().string());
    }
    std::sort(stems.begin(), stems.end());
    for (std::string& stem : stems) stem += ".csv";
    return stems;
  }

  // The rows of the run's report (the only report in the folder), header left out.
  Texts ReportRows() {
    const Texts files = ReportFiles();
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    return RowsOf(files[0]);
  }
  Texts RowsOf(const std::string& report) {
    Texts lines = FileLines(folder_ + "群发记录/" + report);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  // The sends to targets (not the replies in the command's group).
  std::vector<Call> TargetSends(const char* function) {
    std::vector<Call> sends;
    for (const Call& call : FakeHost::Instance().CallsTo(function)) {
      if (call.arguments.at(0) != "g0") sends.push_back(call);
    }
    return sends;
  }

  // The times of the sends to each target, by target.
  std::map<std::string, std::vector<std::int64_t>> SendTimes(const char* function) {
    std::map<std::string, std::vector<std::int64_t>> times;
    for (const Call& s : TargetSends(function)) times[s.arguments.at(0)].push_back(s.microseconds);
    return times;
  }

  bool LogHas(const std::string& start) {
    for (const std::string& line : FakeHost::Instance().LogLines()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  FakeContext context_;
  std::string folder_;
};

inline const char* FunctionOf(SendMode mode) {
  return mode == SendMode::kPlainText ? abi::kSendGroupMessage : abi::kSendGroupMarkdown;
}

inline const char* NameOf(SendMode mode) { return mode == SendMode::kPlainText ? "plain text" : "Markdown"; }

// Each target starts 20 ms after the one before, as the clock measures it.

}  // namespace tovrel::broadcasttest
