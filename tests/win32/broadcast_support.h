// Helpers of the broadcast tests under Wine: the plug-in's settings and the
// sibling plug-in's friend file written as a user's installation would hold
// them, and a strict JSON parser for every keyboard and parameter text the
// host receives.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace host {
class PluginSession;
}

namespace broadcasttest {

using Json = nlohmann::json;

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

}  // namespace broadcasttest
