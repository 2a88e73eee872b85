// The fixture of the dispatch and binding tests: messages through the command
// tables on the fake host, with INI files in memory, the stand-in key
// derivation and the fake clock, and what the host heard back.
//
// The binding's limits live for the process, as they do in the plug-in, and
// every context's clock starts at the same time: each test has senders of its
// own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/binding/master_file.h"
#include "commands/dispatch.h"
#include "fake_host.h"
#include "hostapi/host_abi.h"

namespace tovrel::dispatchtest {

namespace abi = hostabi;
using fakehost::Call;
using fakehost::FakeContext;
using fakehost::FakeHost;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHost::Instance().Reset();
    context_.SetDataFolder("/nonexistent/data/");
  }
  void TearDown() override { FakeHost::Instance().Reset(); }

  int Group(const std::string& sender, const std::string& text) {
    GroupMessage message;
    message.groupId = "g0";
    message.senderId = sender;
    message.messageId = "m" + std::to_string(++messages_);
    message.text = text;
    return HandleGroupMessage(context_, message);
  }

  std::string MasterFile() const { return context_.DataFolder() + kMasterFile; }

  // The code that the last console line naming `sender` printed.
  std::string CodeOf(const std::string& sender) const {
    const std::vector<std::string> lines = FakeHost::Instance().LogLines();
    const std::string prefix = "消息推送验证码（用户 " + sender + "）：";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return {};
  }
  // Asks for a code as `sender` and gives the code printed for it.
  std::string Ask(const std::string& sender) {
    EXPECT_EQ(Group(sender, "#设置主人"), 1);
    return CodeOf(sender);
  }

  std::vector<std::string> PrivateAnswers(const std::string& user) const {
    std::vector<std::string> texts;
    for (const Call& call : FakeHost::Instance().CallsTo(abi::kSendPrivateMessage)) {
      if (call.arguments.at(0) == user) texts.push_back(call.arguments.at(1));
    }
    return texts;
  }
  std::string LastGroupReply() const {
    return FakeHost::Instance().CallsTo(abi::kSendGroupMessage).back().arguments.at(1);
  }
  std::string LastLog() const { return FakeHost::Instance().LogLines().back(); }

  // The test thread's clock moves on (its calls happen at its time).
  void Later(std::int64_t milliseconds) {
    context_.system.PauseUntil(context_.system.NowMicroseconds() + milliseconds * 1000);
  }

  FakeContext context_;
  int messages_ = 0;
};

}  // namespace tovrel::dispatchtest
