// Helpers of the broadcast tests under Wine: the plug-in's settings and the
// sibling plug-in's friend file written as a user's installation would hold
// them, a strict JSON parser for every keyboard and parameter text the host
// receives, what the master's group heard and the log said, and the fixture
// every broadcast test starts from (BroadcastFixture).
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_record.h"
#include "plugin_session.h"

namespace broadcasttest {

using Json = nlohmann::json;
using Texts = std::vector<std::string>;

// The eight fields after a broadcast's command word: title, two data texts,
// the labels, the button data, the visited label, action type and style.
inline constexpr const char* kFields =
    "周末活动::今晚八点::欢迎::报名,详情::https://a.cn/j,https://a.cn/i::已报名::1::3";
inline constexpr const char* kTemplateId = "tpl-7";

// The host is quiet when no call has come for kQuietMs; a wait for that
// gives up after kQuietMaxMs.
inline constexpr unsigned kQuietMs = 250;
inline constexpr unsigned kQuietMaxMs = 10000;
void WaitForQuiet();

// "g1" ... ("g" and `n` numbers from `first`), and a list of them as the
// JSON array that 取缓存全部群 answers.
Texts Ids(int n, int first = 1, const std::string& prefix = "g");
std::string GroupList(const Texts& ids);
std::string GroupList(int n);

// The texts the master's group (testsupport::kGroup) heard among `calls`, in order.
Texts GroupTexts(const std::vector<host::HostCall>& calls);
Texts GroupTexts();  // among every call so far
// Every line of the plug-in's log so far; how many of them hold `part`.
Texts LogLines();
std::size_t CountContaining(const Texts& texts, const std::string& part);
std::size_t LogCount(const std::string& part);
// Waits until `count` log lines hold `part`; false after timeoutMs.
bool WaitForLog(const std::string& part, std::size_t count, unsigned timeoutMs);
// Waits until every broadcast and recall that logged its start has logged
// its end; false after timeoutMs.
bool WaitForEnds(unsigned timeoutMs);

// Parses GBK JSON text with a strict (RFC 8259) parser, after converting it
// to UTF-8. A discarded value (is_discarded()) when it is not valid JSON.
Json ParseStrict(const std::string& gbk);
bool IsStrictJson(const std::string& gbk);

// GBK to the UTF-8 that the parser's strings hold.
std::string Utf8(const std::string& gbk);

// config.ini of the plug-in's data folder beside this program: [发送模式]
// 发送模式 and [模版ID] ID (an empty value is written as an empty value).
void WriteSettings(const std::string& sendMode, const std::string& templateId);
// config.ini: [群发] 重试上限秒数 and 最多线程数, as given.
void WriteLimits(const std::string& retryLimitSeconds, const std::string& maxWorkers);
// config.ini: one value.
void WriteSetting(const std::string& section, const std::string& key, const std::string& value);
// 主人.ini: [主人] 主人.
void WriteMaster(const std::string& userId);
// A fresh installation: no data folder but 主人.ini with `masterId` bound,
// and an empty record.
void FreshInstallation(const std::string& masterId);
// A fresh installation with `masterId` bound and an empty record, the DLL
// loaded into `plugin` and initialised with the host's functions: empty, or
// what failed.
std::string StartFresh(host::PluginSession& plugin, const std::string& masterId);
// The sibling plug-in's 修仙ID.ini (its bytes as given) under this program's
// 插件数据\Ombrisk\; an empty text removes the file.
void WriteFriendFile(const std::string& bytes);

// A file written whole (testsupport::FileText reads one).
void WriteFileBytes(const std::wstring& path, const std::string& bytes);

// The delivery reports in the data folder's 群发记录, by name (GBK).
std::vector<std::string> ReportNames();
// A file's rows read by an RFC 4180 reader: fields split at commas, quoted
// fields with their doubled quotation marks and line breaks; rows end with
// CR LF. The byte-order mark (checked: it must be there) is left out. Texts
// stay UTF-8.
using CsvRows = std::vector<std::vector<std::string>>;
CsvRows ReadReport(const std::string& name);

// The fixture of the broadcast tests: a fresh installation with the master
// (testsupport::kOwner) bound, the DLL loaded into plugin_ and initialised
// (SetUp); at the end, every broadcast and recall waited for, then the DLL
// unloaded, the record forgotten and the data folder removed (TearDown:
// Settle, then Finish). A test with checks of its own at the end overrides
// TearDown and calls the two around them.
class BroadcastFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Every run begun has ended (at most kEndsMaxMs) and the host is quiet.
  void Settle();
  void Finish();

  // config.ini's send mode and template ID, read again by Enable.
  void Settings(const char* mode, const std::string& templateId = kTemplateId);
  // A message from the master in kGroup, or one-to-one. Without an ID the
  // session makes one (one thread at a time); with one, any thread may call.
  std::int32_t Master(const std::string& text, const std::string& messageId = {});
  std::int32_t MasterPrivately(const std::string& text, const std::string& messageId = {});

  static constexpr unsigned kEndsMaxMs = 60000;
  host::PluginSession plugin_;
};

}  // namespace broadcasttest
