#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "plugin/plugin_state.h"

namespace {

TEST(PluginStateTest, StartsEmptyWithCodePage936) {
  fakehost::MemoryIniFiles ini;
  fakehost::CountingKeyDerivation keys;
  fakehost::FakeEnv system;
  tovrel::PluginState state(ini, keys, system);
  EXPECT_EQ(state.Name(), "");
  EXPECT_EQ(state.DataFolder(), "");
  EXPECT_EQ(state.MasterId(), "");
  EXPECT_EQ(state.TemplateId(), "");
  EXPECT_EQ(state.CurrentSendMode(), tovrel::SendMode::kPlainText);  // what the settings window shows
  EXPECT_EQ(state.Limits().retryLimitSeconds, 300u);
  EXPECT_EQ(state.Limits().maxWorkers, 64u);
  EXPECT_TRUE(state.Broadcasts().Running().empty());
  EXPECT_EQ(state.PathCodePage(), 936u);
}

TEST(PluginStateTest, DataFolderFollowsRunDirectoryAndName) {
  fakehost::MemoryIniFiles ini;
  fakehost::CountingKeyDerivation keys;
  fakehost::FakeEnv system;
  tovrel::PluginState state(ini, keys, system);
  state.SetIdentity("Tovrel", "向全部群推送主动消息");
  state.SetRunDirectory("D:\\host");
  EXPECT_EQ(state.RunDirectory(), "D:\\host");
  EXPECT_EQ(state.DataFolder(), "D:\\host\\插件数据\\Tovrel\\");
}

// Readers never see a torn or freed text while another thread replaces it.
TEST(PluginStateTest, ReadersAndWritersOverlap) {
  fakehost::MemoryIniFiles ini;
  fakehost::CountingKeyDerivation keys;
  fakehost::FakeEnv system;
  tovrel::PluginState state(ini, keys, system);
  const std::string a(1000, 'a');
  const std::string b(2000, 'b');
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string t = state.TemplateId();
        if (!(t.empty() || t == a || t == b)) ++bad;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) state.SetTemplateId(i % 2 ? a : b);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
