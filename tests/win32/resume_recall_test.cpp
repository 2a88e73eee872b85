// Finishing and taking back broadcasts end to end under Wine: "继续群发"
// after a stop in both modes, after the platform's refusal, and after the
// host process was killed halfway (a new host process finishes it), damaged
// job files, and "撤回群发" with the platform's window, during a broadcast,
// and with a platform that gives no message IDs. The real Tovrel.dll is
// loaded into this process, which acts as the substitute host, except for
// the crash, which runs the substitute host program twice.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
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
using broadcasttest::LogCount;
using broadcasttest::Texts;
using broadcasttest::Utf8;
using broadcasttest::WaitForLog;
using host::HostCall;
using host::PluginSession;
using testsupport::kGroup;
using testsupport::kOwner;
using testsupport::Only;
using testsupport::Record;

bool Delivered(const HostCall& call) {
  return call.reply && call.reply->rfind("{\"code\":0,\"message\":\"ok\"", 0) == 0;
}

class ResumeRecallTest : public broadcasttest::BroadcastFixture {
 protected:
  // Target sends of `function` answered as delivered, by target.
  static std::map<std::string, int> DeliveredTo(const char* function) {
    std::map<std::string, int> times;
    for (const HostCall& call : Record().CallsTo(function)) {
      if (call.arguments.at(0) != kGroup && Delivered(call)) ++times[call.arguments[0]];
    }
    return times;
  }

  // Targets with an 已发送 row in a report.
  static std::set<std::string> SentIn(const std::string& report) {
    std::set<std::string> sent;
    const CsvRows rows = broadcasttest::ReadReport(report);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].size() == 8 && rows[i][3] == Utf8("已发送")) sent.insert(rows[i][0]);
    }
    return sent;
  }
};

// A broadcast to 1,000 groups stopped after about a second, then "继续群发":
// every group gets the message exactly once across the two runs, and the
// two reports' 已发送 rows add up to 1,000 with no group in both.
TEST_F(ResumeRecallTest, AStoppedBroadcastIsFinishedOnceInEitherMode) {
  const Texts groups = Ids(1000);
  Record().SetCachedGroups(GroupList(groups));
  for (const char* mode : {"纯文本", "Markdown"}) {
    SCOPED_TRACE(mode);
    SetUp();
    Record().SetCachedGroups(GroupList(groups));
    Settings(mode);
    const char* function = std::string(mode) == "纯文本" ? abi::kSendGroupMessage : abi::kSendGroupMarkdown;
    std::thread broadcast([&] { Master(std::string("发群聊") + kFields); });
    Sleep(1000);
    Master("停止群发");
    broadcast.join();
    ASSERT_TRUE(WaitForLog("结束：", 1, 20000));
    Record().SetCachedGroups("[]");  // the job's groups count, not today's cache
    Master("继续群发");
    ASSERT_TRUE(WaitForLog("结束：", 2, 60000));
    broadcasttest::WaitForQuiet();

    const std::map<std::string, int> delivered = DeliveredTo(function);
    EXPECT_EQ(delivered.size(), 1000u);
    for (const auto& [target, times] : delivered) EXPECT_EQ(times, 1) << target;
    const Texts reports = broadcasttest::ReportNames();
    ASSERT_EQ(reports.size(), 2u);
    const std::string first = reports[0].find("-继续") == std::string::npos ? reports[0] : reports[1];
    const std::string resume = first == reports[0] ? reports[1] : reports[0];
    EXPECT_EQ(resume, first.substr(0, first.size() - 4) + "-继续1.csv");
    const std::set<std::string> a = SentIn(first);
    const std::set<std::string> b = SentIn(resume);
    std::vector<std::string> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    EXPECT_EQ(a.size() + b.size(), 1000u);
    EXPECT_TRUE(both.empty());
    EXPECT_GT(a.size(), 0u);
    const Texts said = GroupTexts();
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "\r\n继续群发：上次发群聊共1000个群，已发送" + std::to_string(a.size()) + "个，现在发送剩余的" +
                            std::to_string(b.size()) + "个"),
              said.end());
    EXPECT_EQ(said.back(), "\r\n发送完成，总共" + std::to_string(b.size()) + "个群");
    TearDown();
  }
}

// A platform that refuses until the breaker stops the broadcast, then
// answers: "继续群发" delivers every group that was not sent, none twice.
TEST_F(ResumeRecallTest, ARefusedBroadcastIsFinishedWhenThePlatformAnswers) {
  broadcasttest::WriteLimits("1", "");
  Settings("Markdown");
  Record().SetCachedGroups(GroupList(Ids(20)));
  Record().SetDefaultReply(abi::kSendGroupMarkdown, host::RateLimitReply());
  Master(std::string("发群聊") + kFields);
  ASSERT_TRUE(WaitForLog("结束：", 1, 30000));
  Record().WaitForQuiet(250, 5000);
  EXPECT_EQ(GroupTexts().back(), "\r\n群发已中止：平台持续限流，已发送0/20个群\r\n发送“继续群发”可发送剩余的目标");
  Record().SetDefaultReply(abi::kSendGroupMarkdown, host::SentReply());
  Master("继续群发");
  ASSERT_TRUE(WaitForLog("结束：", 2, 30000));
  Record().WaitForQuiet(250, 5000);
  const std::map<std::string, int> delivered = DeliveredTo(abi::kSendGroupMarkdown);
  EXPECT_EQ(delivered.size(), 20u);
  for (const auto& [target, times] : delivered) EXPECT_EQ(times, 1) << target;
}

// Damaged jobs and reports: each refused with its reason and path, and the
// host receives no send.
TEST_F(ResumeRecallTest, DamagedJobsAreRefusedAndNothingIsSent) {
  Settings("纯文本");
  Record().SetCachedGroups(GroupList(Ids(3)));
  Master(std::string("发群聊") + kFields);
  const Texts reports = broadcasttest::ReportNames();
  ASSERT_EQ(reports.size(), 1u);
  const std::wstring folder = PluginSession::DataFolder() + L"群发记录\\";
  const std::wstring base = testsupport::Wide(reports[0].substr(0, reports[0].size() - 4));
  const std::wstring jobPath = folder + base + L".job.json";
  const std::string job = testsupport::FileText(jobPath);
  const std::string report = testsupport::FileText(folder + testsupport::Wide(reports[0]));
  ASSERT_FALSE(job.empty());
  struct Case {
    const char* what;
    std::string job;
    std::string report;
    const char* why;
  };
  std::string unknownKind = job;
  unknownKind.replace(unknownKind.find(Utf8("\"发群聊\"")), Utf8("\"发群聊\"").size(), Utf8("\"发频道\""));
  std::string noTargets = job.substr(0, job.find("\"targets\"")) + "\"targets\": []\r\n}\r\n";
  const Case cases[] = {
      {"truncated", job.substr(0, job.size() / 2), report, "任务文件不是完整的JSON（可能被截断或改坏了）"},
      {"not JSON", "{{{", report, "任务文件不是完整的JSON（可能被截断或改坏了）"},
      {"an empty target list", noTargets, report, "任务文件没有目标"},
      {"a report row with a target not in the job", job, report + "g9,1,0," + Utf8("已发送") + ",ok,,,\r\n",
       "送达记录里有不属于这次群发的目标"},
      {"a job of an unknown kind", unknownKind, report, "任务文件的群发种类无法识别"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    broadcasttest::WriteFileBytes(jobPath, c.job);
    broadcasttest::WriteFileBytes(folder + testsupport::Wide(reports[0]), c.report);
    const std::uint64_t mark = Record().LastSequence();
    Master("继续群发");
    const std::vector<HostCall> heard = Only(Record().CallsSince(mark), abi::kSendGroupMessage);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].arguments.at(1).rfind(std::string("\r\n无法继续群发：") + c.why + "（", 0), 0u)
        << heard[0].arguments.at(1);
    EXPECT_NE(heard[0].arguments.at(1).find(testsupport::Gbk(folder)), std::string::npos);
    EXPECT_TRUE(Only(Record().CallsSince(mark), abi::kSendGroupMarkdown).empty());
  }
}

// 300 groups whose replies carry IDs, then "撤回群发" with a window of 2 s
// (the plug-in's and the platform's): every message younger than the window
// is recalled, once, with its group and ID; the older ones are 已超时 and
// cost no call; the reply's counts are the recall report's, row by row.
TEST_F(ResumeRecallTest, RecallTakesBackWhatTheWindowAllows) {
  broadcasttest::WriteSetting("群发", "撤回时限秒数", "2");
  Settings("纯文本");
  Record().SetRecallWindow(2000);
  Record().SetCachedGroups(GroupList(Ids(300)));
  Master(std::string("发群聊") + kFields);
  const Texts reports = broadcasttest::ReportNames();
  ASSERT_EQ(reports.size(), 1u);
  std::map<std::string, std::string> idOf;
  for (const auto& row : broadcasttest::ReadReport(reports[0])) {
    if (row.size() == 8 && row[3] == Utf8("已发送")) idOf[row[0]] = row[7];
  }
  ASSERT_EQ(idOf.size(), 300u);
  Master("撤回群发");
  ASSERT_TRUE(WaitForLog("撤回群发结束", 1, 30000));
  Record().WaitForQuiet(250, 5000);

  const std::vector<HostCall> recalls = Record().CallsTo(abi::kRecallGroupMessage);
  std::set<std::string> called;
  for (const HostCall& call : recalls) {
    EXPECT_EQ(call.arguments.at(1), idOf[call.arguments.at(0)]) << call.arguments.at(0);
    EXPECT_TRUE(called.insert(call.arguments.at(0)).second) << "recalled twice: " << call.arguments.at(0);
  }
  EXPECT_TRUE(Record().CallsTo(abi::kRecallPrivateMessage).empty());
  const Texts names = broadcasttest::ReportNames();
  ASSERT_EQ(names.size(), 2u);
  const std::string recallReport = names[0].find("-撤回") != std::string::npos ? names[0] : names[1];
  const CsvRows rows = broadcasttest::ReadReport(recallReport);
  ASSERT_EQ(rows.size(), 301u);
  EXPECT_EQ(rows[0], Texts({Utf8("目标"), Utf8("消息ID"), Utf8("结果"), Utf8("发送时间"), Utf8("撤回时间")}));
  std::map<std::string, std::size_t> results;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ++results[rows[i][2]];
    const bool tried = called.count(rows[i][0]) > 0;
    EXPECT_EQ(tried, rows[i][2] == Utf8("已撤回") || rows[i][2] == Utf8("撤回失败")) << rows[i][0];
  }
  const std::size_t recalled = results[Utf8("已撤回")];
  std::printf("300 groups sent 20 ms apart, recalled at once with a window of 2 s: %zu recalled, %zu past the window\n",
              recalled, results[Utf8("已超时")]);
  EXPECT_GT(recalled, 50u);  // about the last 100 groups sent
  EXPECT_LT(recalled, 150u);
  EXPECT_EQ(recalled, Record().RecalledIds().size());
  EXPECT_EQ(results[Utf8("已撤回")] + results[Utf8("已超时")] + results[Utf8("撤回失败")], 300u);
  EXPECT_EQ(GroupTexts().back(), "\r\n撤回完成：已撤回" + std::to_string(recalled) + "条，撤回失败" +
                                     std::to_string(results[Utf8("撤回失败")]) + "条，超过撤回时限" +
                                     std::to_string(results[Utf8("已超时")]) + "条，没有消息ID的0条");
}

// "撤回群发" while a broadcast runs: it is stopped first, then what it sent
// is recalled.
TEST_F(ResumeRecallTest, RecallDuringABroadcastStopsItFirst) {
  Settings("Markdown");
  Record().SetCachedGroups(GroupList(Ids(200)));
  std::thread broadcast([&] { Master(std::string("发群聊") + kFields); });
  Sleep(800);
  Master("撤回群发");
  broadcast.join();
  ASSERT_TRUE(WaitForLog("撤回群发结束", 1, 30000));
  Record().WaitForQuiet(250, 5000);
  const Texts said = GroupTexts();
  std::size_t stoppedAt = 0;
  for (std::size_t i = 0; i < said.size(); ++i) {
    if (said[i].rfind("\r\n群发已停止，已发送", 0) == 0) stoppedAt = i;
  }
  ASSERT_GT(stoppedAt, 0u) << "the broadcast was stopped";
  const std::size_t sent = DeliveredTo(abi::kSendGroupMarkdown).size();
  ASSERT_GT(sent, 0u);
  ASSERT_LT(sent, 200u);
  EXPECT_EQ(Record().CallsTo(abi::kRecallGroupMessage).size(), sent);
  EXPECT_EQ(said.back(),
            "\r\n撤回完成：已撤回" + std::to_string(sent) + "条，撤回失败0条，超过撤回时限0条，没有消息ID的0条");
}

// A platform that gives no IDs: every message is 无消息ID, and no recall is tried.
TEST_F(ResumeRecallTest, WithoutMessageIdsNothingIsTried) {
  Settings("纯文本");
  Record().SetMessageIds(false);
  Record().SetCachedGroups(GroupList(Ids(20)));
  Master(std::string("发群聊") + kFields);
  Master("撤回群发");
  ASSERT_TRUE(WaitForLog("撤回群发结束", 1, 30000));
  Record().WaitForQuiet(250, 5000);
  EXPECT_TRUE(Record().CallsTo(abi::kRecallGroupMessage).empty());
  EXPECT_EQ(GroupTexts().back(), "\r\n撤回完成：已撤回0条，撤回失败0条，超过撤回时限0条，没有消息ID的20条");
  const Texts names = broadcasttest::ReportNames();
  const std::string recallReport = names.at(0).find("-撤回") != std::string::npos ? names[0] : names.at(1);
  const CsvRows rows = broadcasttest::ReadReport(recallReport);
  ASSERT_EQ(rows.size(), 21u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i][2], Utf8("无消息ID"));
}

// --- The host killed halfway -----------------------------------------------------

// The substitute host as a program of its own in a folder of its own, driven
// through its standard input like an operator at its prompt.
class HostProcess {
 public:
  HostProcess(const std::wstring& folder, const std::wstring& record) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    CreatePipe(&readEnd, &input_, &inherit, 0);
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    HANDLE sink = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = sink;
    startup.hStdError = sink;
    std::wstring command = L"\"" + folder + L"\\tovrel-host.exe\" --interactive --record \"" + record + L"\"";
    PROCESS_INFORMATION process = {};
    started_ =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup, &process);
    CloseHandle(readEnd);
    CloseHandle(sink);
    process_ = process.hProcess;
    if (started_) CloseHandle(process.hThread);
  }
  ~HostProcess() {
    if (process_ != nullptr) {
      TerminateProcess(process_, 9);
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
    }
    if (input_ != nullptr) CloseHandle(input_);
  }

  bool started() const { return started_; }
  // A line typed at the host's prompt (UTF-8, as a pipe carries it).
  void Type(const std::string& gbkLine) {
    const std::string line = Utf8(gbkLine) + "\n";
    DWORD written = 0;
    WriteFile(input_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  void Kill() {
    TerminateProcess(process_, 9);
    WaitForSingleObject(process_, 10000);
  }
  bool WaitForExit(DWORD timeoutMs) { return WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0; }

 private:
  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  bool started_ = false;
};

// The first argument of every call of `function` in a record file (its
// JSON lines), and whether the reply says it was sent.
struct Journaled {
  std::string target;
  bool delivered;
};
std::vector<Journaled> CallsIn(const std::string& record, const std::string& function) {
  std::vector<Journaled> calls;
  const std::string marker = "\"function\":\"" + Utf8(function) + "\",\"arguments\":[\"";
  for (std::size_t at = 0; (at = record.find(marker, at)) != std::string::npos;) {
    at += marker.size();
    const std::size_t end = record.find('"', at);
    const std::size_t lineEnd = record.find('\n', at);
    const std::string line = record.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
    calls.push_back({record.substr(at, end - at), line.find("\"reply\":\"{\\\"code\\\":0") != std::string::npos});
  }
  return calls;
}

// The host process is killed during a Markdown broadcast of 1,000 groups; a
// new host process loads the plug-in and "继续群发" sends to exactly the
// groups without an 已发送 row. Those whose send was in flight at the kill
// get the message twice: at most the worker limit of them.
TEST(ResumeAfterACrashTest, ANewHostProcessSendsExactlyTheGroupsWithoutASentRow) {
  const std::wstring folder = testsupport::ExeDirectory() + L"\\crash_run";
  testsupport::RemoveTree(folder);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(testsupport::HostPath().c_str(), (folder + L"\\tovrel-host.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(testsupport::DllPath().c_str(), (folder + L"\\Tovrel.dll").c_str(), FALSE));
  const std::wstring data = folder + L"\\插件数据\\Tovrel\\";
  CreateDirectoryW((folder + L"\\插件数据").c_str(), nullptr);
  CreateDirectoryW(data.c_str(), nullptr);
  WritePrivateProfileStringW(L"主人", L"主人", L"20001", (data + L"主人.ini").c_str());
  WritePrivateProfileStringW(L"发送模式", L"发送模式", L"Markdown", (data + L"config.ini").c_str());
  WritePrivateProfileStringW(L"模版ID", L"ID", L"tpl-7", (data + L"config.ini").c_str());
  constexpr int kWorkerLimit = 64;

  {
    HostProcess first(folder, folder + L"\\first.jsonl");
    ASSERT_TRUE(first.started());
    first.Type("/groups 1000");
    first.Type("/delay groupmd 300");  // sends in flight at any moment
    first.Type(std::string("发群聊") + kFields);
    Sleep(2500);
    first.Kill();
  }
  const std::string firstRecord = testsupport::FileText(folder + L"\\first.jsonl");
  std::set<std::string> arrived;
  for (const Journaled& call : CallsIn(firstRecord, abi::kSendGroupMarkdown)) arrived.insert(call.target);
  ASSERT_GT(arrived.size(), 20u);
  ASSERT_LT(arrived.size(), 1000u);

  // The first report as the kill left it: the groups with an 已发送 row.
  std::wstring reportName;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((data + L"群发记录\\*.csv").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  reportName = found.cFileName;
  FindClose(search);
  const std::string reportBytes = testsupport::FileText(data + L"群发记录\\" + reportName);
  std::set<std::string> sentRows;
  for (std::size_t at = 0; (at = reportBytes.find("\r\n9", at)) != std::string::npos;) {
    at += 2;
    const std::size_t comma = reportBytes.find(',', at);
    const std::size_t lineEnd = reportBytes.find("\r\n", at);
    if (lineEnd == std::string::npos) break;  // a row cut by the kill
    const std::string row = reportBytes.substr(at, lineEnd - at);
    if (row.find(Utf8(",已发送,")) != std::string::npos) sentRows.insert(reportBytes.substr(at, comma - at));
  }

  {
    HostProcess second(folder, folder + L"\\second.jsonl");
    ASSERT_TRUE(second.started());
    second.Type("继续群发");
    bool done = false;
    for (int i = 0; i < 3000 && !done; ++i) {
      Sleep(20);
      done = testsupport::FileText(folder + L"\\second.jsonl").find(Utf8("发送完成，总共")) != std::string::npos;
    }
    ASSERT_TRUE(done) << "the resume did not finish";
    Sleep(500);
    second.Type("/quit");
    EXPECT_TRUE(second.WaitForExit(30000));
  }
  const std::string secondRecord = testsupport::FileText(folder + L"\\second.jsonl");
  std::set<std::string> resent;
  for (const Journaled& call : CallsIn(secondRecord, abi::kSendGroupMarkdown)) {
    EXPECT_TRUE(resent.insert(call.target).second) << "sent twice by the resume: " << call.target;
  }
  // Exactly the groups without an 已发送 row.
  std::set<std::string> expected;
  for (int i = 1; i <= 1000; ++i) {
    const std::string id = std::to_string(900000 + i);
    if (sentRows.count(id) == 0) expected.insert(id);
  }
  EXPECT_EQ(resent, expected);
  // The duplicates: in flight at the kill, so sent by both.
  std::vector<std::string> twice;
  std::set_intersection(arrived.begin(), arrived.end(), resent.begin(), resent.end(), std::back_inserter(twice));
  EXPECT_LE(twice.size(), static_cast<std::size_t>(kWorkerLimit));
  std::string list;
  for (const std::string& id : twice) list += (list.empty() ? "" : " ") + id;
  std::printf("killed after %zu sends had arrived (%zu with a sent row); the resume sent %zu; %zu twice: %s\n",
              arrived.size(), sentRows.size(), resent.size(), twice.size(), list.c_str());
  testsupport::RemoveTree(folder);
}

}  // namespace
