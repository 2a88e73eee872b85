// The Enable sequence and EnsureFolder on real folders and INI files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/ini.h"
#include "plugin/enable.h"
#include "plugin/ensure_folder.h"
#include "plugin/plugin_state.h"
#include "support/test_support.h"

namespace {

using testsupport::Gbk;
using testsupport::IsDirectory;

class EnableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::ExeDirectory() + L"\\enable_test_run";
    testsupport::RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
    state_.SetIdentity("Tovrel", "向全部群推送主动消息");
    state_.SetRunDirectory(Gbk(root_));
  }
  void TearDown() override { testsupport::RemoveTree(root_); }

  std::wstring root_;
  tovrel::PluginState state_;
};

TEST_F(EnableTest, FreshInstallationCreatesFolderAndReadsEmptySettings) {
  EXPECT_EQ(state_.DataFolder(), Gbk(root_) + "\\插件数据\\Tovrel\\");
  tovrel::RunEnable(state_);
  EXPECT_TRUE(IsDirectory(root_ + L"\\插件数据\\Tovrel"));
  EXPECT_EQ(state_.MasterId(), "");
  EXPECT_EQ(state_.TemplateId(), "");
  EXPECT_EQ(state_.CurrentSendMode(), tovrel::SendMode::kPlainText);  // what the settings window shows
}

TEST_F(EnableTest, ReadsSendModeTemplateAndMasterFromTheirFiles) {
  tovrel::EnsureFolder(state_.DataFolder());
  const std::string config = state_.DataFolder() + "config.ini";
  ASSERT_TRUE(tovrel::IniWrite(config, "发送模式", "发送模式", "Markdown"));
  ASSERT_TRUE(tovrel::IniWrite(config, "模版ID", "ID", "123"));
  ASSERT_TRUE(tovrel::IniWrite(state_.DataFolder() + "主人.ini", "主人", "主人", "u42"));
  tovrel::RunEnable(state_);
  EXPECT_EQ(state_.CurrentSendMode(), tovrel::SendMode::kMarkdown);
  EXPECT_EQ(state_.TemplateId(), "123");
  EXPECT_EQ(state_.MasterId(), "u42");

  // Enable again re-reads; a changed file takes effect.
  ASSERT_TRUE(tovrel::IniWrite(config, "发送模式", "发送模式", "纯文本"));
  tovrel::RunEnable(state_);
  EXPECT_EQ(state_.CurrentSendMode(), tovrel::SendMode::kPlainText);
}

TEST_F(EnableTest, EnsureFolderOnRealPaths) {
  const std::string base = Gbk(root_);
  // Forward slashes create the same directories as backslashes.
  tovrel::EnsureFolder(base + "/a/b/c/");
  EXPECT_TRUE(IsDirectory(root_ + L"\\a\\b\\c"));
  tovrel::EnsureFolder(base + "\\x\\y");
  EXPECT_TRUE(IsDirectory(root_ + L"\\x\\y"));

  // Two characters or fewer: nothing, not even a relative folder.
  tovrel::EnsureFolder("q");
  tovrel::EnsureFolder("qq");
  EXPECT_FALSE(testsupport::Exists(L"q"));
  EXPECT_FALSE(testsupport::Exists(L"qq"));

  // No backslash, longer than two characters: exactly one directory, relative
  // to the current directory.
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(root_.c_str());
  tovrel::EnsureFolder("plain");
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(IsDirectory(root_ + L"\\plain"));
}

}  // namespace
