// Scheduled broadcasts ("定时群发") end to end under Wine, with the real DLL
// loaded into this process as the substitute host: a schedule kept across an
// unload and a fresh load fires once; one whose time passed while the DLL was
// not loaded fires at once at Enable with the late line; a damaged schedule
// file is refused, reported on the console and kept byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "broadcast_support.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using host::PluginSession;
using testsupport::kGroup;
using testsupport::kOwner;
using testsupport::Record;
using Texts = std::vector<std::string>;

constexpr const char* kCommand = "发群聊周末活动::今晚八点::欢迎::报名::https://a.cn/j::已报名::1::3";

// The local time `seconds` from now, as "YYYY-MM-DD HH:MM:SS" (the dated
// form, so that a run near midnight means the same moment).
std::string LocalTimeIn(int seconds) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  ULARGE_INTEGER ticks;
  ticks.LowPart = file.dwLowDateTime;
  ticks.HighPart = file.dwHighDateTime;
  ticks.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
  file.dwLowDateTime = ticks.LowPart;
  file.dwHighDateTime = ticks.HighPart;
  SYSTEMTIME then;
  FileTimeToSystemTime(&file, &then);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", then.wYear, then.wMonth, then.wDay, then.wHour,
                then.wMinute, then.wSecond);
  return text;
}

// The texts the command's group heard, in order, the group's line break dropped.
Texts GroupTexts() {
  Texts texts;
  for (const HostCall& call : Record().CallsTo(abi::kSendGroupMessage)) {
    if (call.arguments.at(0) == kGroup) texts.push_back(call.arguments[1].substr(2));
  }
  return texts;
}

std::size_t Heard(const std::string& text) {
  std::size_t n = 0;
  for (const std::string& heard : GroupTexts()) n += heard == text;
  return n;
}

bool WaitToHear(const std::string& text, DWORD timeoutMs) {
  for (DWORD waited = 0; Heard(text) == 0; waited += 20) {
    if (waited >= timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

std::size_t TargetSends() {
  std::size_t n = 0;
  for (const HostCall& call : Record().CallsTo(abi::kSendGroupMessage)) n += call.arguments.at(0) != kGroup;
  return n;
}

class TimedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(broadcasttest::StartFresh(plugin_, kOwner), "");
    broadcasttest::WriteSettings("纯文本", "tpl-7");
    Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\"]");
    plugin_.Enable();
  }
  void TearDown() override {
    if (plugin_.loaded()) {
      plugin_.Disable();
      plugin_.Uninit();
      plugin_.Unload();
    }
    Record().Reset();
    testsupport::RemoveTree(PluginSession::DataRoot());
  }

  // Uninit, unload, and a fresh load with Init and Enable.
  void Unload() {
    plugin_.Uninit();
    plugin_.Unload();
  }
  void LoadAndEnable() {
    std::string error;
    ASSERT_TRUE(plugin_.Load(testsupport::DllPath(), error)) << error;
    ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
    Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\"]");
    plugin_.Enable();
  }

  std::string SchedulePath() const { return testsupport::Gbk(PluginSession::DataFolder()) + "定时群发.json"; }

  PluginSession plugin_;
};

TEST_F(TimedTest, AScheduleKeptAcrossAnUnloadAndAFreshLoadFiresOnce) {
  const std::string when = LocalTimeIn(10);
  plugin_.GroupMessage(kGroup, kOwner, "定时群发 " + when + " " + kCommand);
  ASSERT_EQ(GroupTexts().size(), 1u);
  EXPECT_EQ(GroupTexts()[0].rfind("已添加定时群发#1：", 0), 0u) << GroupTexts()[0];
  Unload();
  LoadAndEnable();
  ASSERT_TRUE(WaitToHear("定时群发#1开始", 15000));
  ASSERT_TRUE(WaitToHear("发送完成，总共3个群", 5000));
  Sleep(2000);  // nothing more comes
  EXPECT_EQ(Heard("定时群发#1开始"), 1u);
  EXPECT_EQ(TargetSends(), 3u);
  const Texts texts = GroupTexts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[1], "定时群发#1开始");
  EXPECT_EQ(texts[2], "开始群发，总共3个群");
}

TEST_F(TimedTest, AScheduleWhoseTimePassedWhileUnloadedFiresAtEnableWithTheLateLine) {
  plugin_.GroupMessage(kGroup, kOwner, "定时群发 " + LocalTimeIn(2) + " " + kCommand);
  Unload();
  Sleep(7000);  // five seconds past its time
  const DWORD enabled = GetTickCount();
  LoadAndEnable();
  ASSERT_TRUE(WaitToHear("定时群发#1开始（比计划晚1分钟）", 3000));
  EXPECT_LT(GetTickCount() - enabled, 3000u);
  Sleep(1000);
  EXPECT_EQ(TargetSends(), 3u);
}

TEST_F(TimedTest, ADamagedFileIsRefusedReportedOnTheConsoleAndKeptByteForByte) {
  plugin_.Disable();
  const std::string damaged = "{\"version\": 1, \"nextNumber\": 2, \"schedules\": [{\"number\": 1, \x01";
  broadcasttest::WriteFileBytes(PluginSession::DataFolder() + L"定时群发.json", damaged);
  plugin_.Enable();
  bool reported = false;
  for (const HostCall& call : Record().CallsTo(abi::kLog)) {
    const std::string& line = call.arguments.at(0);
    reported |= line.rfind("定时群发文件", 0) == 0 && line.find(SchedulePath()) != std::string::npos;
  }
  EXPECT_TRUE(reported);
  plugin_.GroupMessage(kGroup, kOwner, "定时列表");
  plugin_.GroupMessage(kGroup, kOwner, "定时群发 " + LocalTimeIn(60) + " " + kCommand);
  const Texts texts = GroupTexts();
  ASSERT_EQ(texts.size(), 2u);
  for (const std::string& text : texts) {
    EXPECT_EQ(text.rfind("定时群发文件", 0), 0u) << text;
    EXPECT_NE(text.find(SchedulePath()), std::string::npos) << text;
  }
  plugin_.Disable();
  plugin_.Enable();
  EXPECT_EQ(testsupport::FileText(PluginSession::DataFolder() + L"定时群发.json"), damaged);
}

}  // namespace
