// The configuration dictionary on real config.ini files read through the
// system's private-profile functions, and Enable/Disable filling and
// detaching the plug-in's dictionary.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "plugin/config_dictionary.h"
#include "plugin/enable.h"
#include "plugin/ensure_folder.h"
#include "plugin/plugin_state.h"
#include "support/test_support.h"

namespace {

using testsupport::Gbk;
using Entries = std::map<std::string, std::string>;

// Writes the bytes as they stand (GBK, CRLF lines), replacing the file.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(testsupport::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // A fatal assertion inside a void helper returns only from the helper, so the calling test
  // carries on with whatever is on disk.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  // The handle is closed before the length check, so a short write does not leak it. The file was
  // opened with share mode 0, so nothing else could open it for reading until this point.
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

// Copies the table into a sorted map, so that comparisons do not depend on the order in which Keys
// lists the entries.
Entries Contents(const tovrel::HashTable& table) {
  std::vector<tovrel::Item> keys;
  table.Keys(keys);
  Entries out;
  for (const tovrel::Item& key : keys) out[key.Data()] = table.Get(key).Data();
  return out;
}

// Gives each test an empty folder beside the executable. The folder is removed before the test as
// well as after it, so files left by an interrupted run cannot leak in.
class ConfigDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::ExeDirectory() + L"\\config_dictionary_run";
    testsupport::RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
    config_ = Gbk(root_) + "\\config.ini";
  }
  void TearDown() override { testsupport::RemoveTree(root_); }

  // Loads into a new table on each call, so nothing from an earlier load can appear in the result.
  // The check is EXPECT_TRUE because the ASSERT macros need a function that returns void.
  Entries Load(const std::string& path) {
    tovrel::HashTable table;
    EXPECT_TRUE(table.Create(tovrel::kItemText, tovrel::kItemText));
    tovrel::LoadConfigDictionary(table, path);
    return Contents(table);
  }

  std::wstring root_;
  std::string config_;
};

// Each entry is stored under the section name, a dot and the key: "x=1" below "[a]" becomes "a.x"
// with the value "1". Lines that stand before any section header yield nothing.
TEST_F(ConfigDictionaryTest, EveryNonEmptyLineBecomesSectionDotKey) {
  const struct {
    const char* what;
    std::string file;
    Entries expected;
  } cases[] = {
      {"empty values are skipped", "[a]\r\nx=1\r\ny=\r\n", {{"a.x", "1"}}},
      {"value after the first =", "[a]\r\nk=v=w\r\n", {{"a.k", "v=w"}}},
      {"two sections", "[a]\r\nx=1\r\n[b]\r\nz=2\r\n", {{"a.x", "1"}, {"b.z", "2"}}},
      {"the later of a repeated key wins", "[a]\r\nx=1\r\nx=2\r\n", {{"a.x", "2"}}},
      {"no sections", "x=1\r\ny=2\r\n", {}},
      {"empty file", "", {}},
      {"a line without = is stored under the empty key", "[a]\r\nplain line\r\n", {{"a.", "plain line"}}},
      {"the plug-in's own settings",
       "[发送模式]\r\n发送模式=Markdown\r\n[模版ID]\r\nID=123\r\n",
       {{"发送模式.发送模式", "Markdown"}, {"模版ID.ID", "123"}}},
      {"equal key names in different sections stay apart",
       "[a]\r\nk=1\r\n[b]\r\nk=2\r\n",
       {{"a.k", "1"}, {"b.k", "2"}}},
  };
  // The cases share one path and overwrite it in turn, so a result carried over from the previous
  // case would show up as a mismatch.
  for (const auto& c : cases) {
    WriteFileBytes(config_, c.file);
    EXPECT_EQ(Load(config_), c.expected) << c.what;
  }
  // A file that does not exist loads like an empty one: no entries and no failure.
  EXPECT_EQ(Load(Gbk(root_) + "\\missing.ini"), Entries{});
}

TEST_F(ConfigDictionaryTest, SectionNamesAndLinesInFileOrder) {
  WriteFileBytes(config_, "[zeta]\r\nb=2\r\na=\r\nraw\r\n[alpha]\r\n[模版ID]\r\nID=7\r\n");
  EXPECT_EQ(tovrel::ReadSectionNames(config_), (std::vector<std::string>{"zeta", "alpha", "模版ID"}));

  // The vectors start with leftovers of unequal length, because ReadSection has to replace their
  // contents rather than append. Afterwards they run in parallel: "raw" has no "=", so it gives an
  // empty key and the value "raw". The line "a=" is counted here, although loading the dictionary
  // skips it.
  std::vector<std::string> keys{"stale"};
  std::vector<std::string> values{"stale", "stale"};
  EXPECT_EQ(tovrel::ReadSection(config_, "zeta", keys, values), 3);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", ""}));
  EXPECT_EQ(values, (std::vector<std::string>{"2", "", "raw"}));
  // An empty section returns 0 and also clears what the previous call left in the vectors. An
  // absent section returns 0 too, so the count alone does not tell the two apart.
  EXPECT_EQ(tovrel::ReadSection(config_, "alpha", keys, values), 0);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(tovrel::ReadSection(config_, "absent", keys, values), 0);

  EXPECT_TRUE(tovrel::ReadSectionNames(Gbk(root_) + "\\missing.ini").empty());
}

// A section longer than the 32767-byte buffer: what fits is stored, the rest is
// lost, and nothing reads past the buffer.
TEST_F(ConfigDictionaryTest, ContentBeyondTheBufferIsCutNotOverrun) {
  std::string file = "[big]\r\n";
  // Starting at 10000 keeps each number at five digits and so each line at the same length. A line
  // held as 14 characters plus a terminator takes 15, so roughly 2184 of them fit in 32767, well
  // inside the bounds checked below.
  for (int i = 0; i < 5000; ++i) file += "key" + std::to_string(10000 + i) + "=value\r\n";  // 16 bytes a line
  WriteFileBytes(config_, file);
  const Entries entries = Load(config_);
  EXPECT_GT(entries.size(), 1500u);
  EXPECT_LT(entries.size(), 5000u);
  // Every line is whole but the one the limit cut: that one is kept as far as
  // it was read (under "big." with no key when the cut fell before its "=").
  int whole = 0;
  for (const auto& [key, value] : entries) {
    // A whole key has 12 characters: 4 for "big." and 8 for a key such as "key10000".
    if (key.rfind("big.key", 0) == 0 && key.size() == 12 && value == "value") ++whole;
  }
  EXPECT_GE(whole, static_cast<int>(entries.size()) - 1);
}

// Adds a plug-in state whose data folder lies inside the test folder and already holds a
// config.ini.
class EnableDictionaryTest : public ConfigDictionaryTest {
 protected:
  void SetUp() override {
    // The base step comes first because it sets root_, from which the run directory is taken. The
    // data folder must then exist before the file is written, since CreateFileW does not create
    // missing directories.
    ConfigDictionaryTest::SetUp();
    state_.SetIdentity("Tovrel", "向全部群推送主动消息");
    state_.SetRunDirectory(Gbk(root_));
    tovrel::EnsureFolder(state_.DataFolder());
    WriteFileBytes(state_.DataFolder() + "config.ini", "[发送模式]\r\n发送模式=纯文本\r\n[other]\r\nk=v\r\n");
  }

  // Takes the copy inside the callback, so that the tests can inspect it after
  // WithConfigDictionary has returned.
  tovrel::HashTable Dictionary() {
    tovrel::HashTable copy;
    state_.WithConfigDictionary([&](tovrel::HashTable& table) { copy = table; });
    return copy;
  }

  tovrel::PluginState state_;
};

TEST_F(EnableDictionaryTest, EnableFillsAFreshTableAndDisableDetachesIt) {
  tovrel::RunEnable(state_);
  EXPECT_EQ(Contents(Dictionary()), (Entries{{"发送模式.发送模式", "纯文本"}, {"other.k", "v"}}));
  EXPECT_EQ(state_.CurrentSendMode(), tovrel::SendMode::kPlainText);

  // The next Enable starts from an empty table: removed lines do not linger.
  WriteFileBytes(state_.DataFolder() + "config.ini", "[other]\r\nk=w\r\n");
  tovrel::RunEnable(state_);
  EXPECT_EQ(Contents(Dictionary()), (Entries{{"other.k", "w"}}));
  // The file no longer names a send mode, and the result is still plain text, which is also what a
  // fresh installation reports.
  EXPECT_EQ(state_.CurrentSendMode(), tovrel::SendMode::kPlainText);

  // Disable only detaches the table; the settings stay loaded.
  WriteFileBytes(state_.DataFolder() + "config.ini", "[发送模式]\r\n发送模式=Markdown\r\n");
  tovrel::RunEnable(state_);
  tovrel::RunDisable(state_);
  EXPECT_FALSE(Dictionary().IsCreated());
  EXPECT_EQ(state_.CurrentSendMode(), tovrel::SendMode::kMarkdown);
  tovrel::RunDisable(state_);  // twice is harmless
  EXPECT_FALSE(Dictionary().IsCreated());
}

TEST_F(EnableDictionaryTest, ManyEnablesDoNotPileUpTables) {
  tovrel::RunEnable(state_);
  // The baseline is taken after one Enable, so it already includes the table that is currently
  // attached.
  const std::size_t live = tovrel::HashTable::LiveTableCount();
  for (int i = 0; i < 200; ++i) {
    tovrel::RunEnable(state_);
    // Disable runs at i = 0, 50, 100 and 150. The last pass, i = 199, ends with an Enable, so one
    // table is attached again when the count is compared with the baseline.
    if (i % 50 == 0) tovrel::RunDisable(state_);
  }
  EXPECT_EQ(tovrel::HashTable::LiveTableCount(), live);
  tovrel::RunDisable(state_);
  EXPECT_EQ(tovrel::HashTable::LiveTableCount(), live - 1);
}

}  // namespace
