// The reports of the broadcasts: CSV files in the data folder's 群发记录.
//
//   YYYYMMDD-HHMMSS-发群聊.csv        a broadcast's delivery report (发好友 for
//                                    friends), named for its start in local
//                                    time; when that name is taken, -2, -3,
//                                    ... go before ".csv". Its name without
//                                    ".csv" is the broadcast's base name;
//   <base>.job.json                  what it needs to be finished later (job_file.h);
//   <base>-继续1.csv, -继续2.csv ...  the delivery reports of its resumes;
//   <base>-撤回.csv (-撤回-2.csv ...)  the reports of its recalls.
// Every report is UTF-8 with a byte-order mark (so that a spreadsheet on a
// Chinese Windows reads it right), lines end with CR LF, and it begins with
// its header row. A delivery report's header is
//   目标,尝试次数,限流次数,结果,平台回复,开始时间,结束时间,消息ID
// followed by one row per target, appended as each target finishes. Rows are
// written in batches (AppendFile::AppendBatched): each at the latest
// AppendFile::kBatchMilliseconds after it finished, and all of them at Flush,
// which the run calls at its stop and its end. A report cut short by a crash
// holds every row finished up to that interval before it; a target finished
// later has no row and counts as not sent, so finishing that broadcast sends
// it again (at most that interval's targets twice).
// Fields are quoted as CSV requires: a field holding a comma, a quotation
// mark, a CR or an LF is wrapped in quotation marks with its own doubled, so
// no text can break its row. A field that begins with =, +, -, @, a tab or a
// CR gets a leading apostrophe first, so that a spreadsheet shows it as text
// and never runs it as a formula (a platform's reply, or a target ID, is
// outside text); so does one that begins with an apostrophe, so that taking
// one leading apostrophe off gives every text back (ReportCellText). Times are local, YYYY-MM-DD HH:MM:SS.mmm.
//
// A folder or file that cannot be written costs the report only: the
// broadcast goes on, and ok() says so.
//
// Thread-safe: Append may be called from any number of threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/broadcast/kind.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"

namespace tovrel {

class Env;

inline constexpr const char* kReportFolder = "群发记录";
inline constexpr std::string_view kReportExtension = ".csv";
inline constexpr std::string_view kJobExtension = ".job.json";
inline constexpr std::string_view kResumeReportInfix = "-继续";
inline constexpr std::string_view kRecallReportInfix = "-撤回";

// One target's line of a delivery report. Texts are UTF-8.
struct ReportRow {
  std::string target;
  std::uint32_t attempts = 0;
  std::uint32_t rateLimited = 0;
  std::string result;     // 已发送, 放弃, 已停止 or 失败
  std::string reply;      // the reply's "message", or empty
  std::string startedAt;  // FormatReportTime of the first attempt, or empty
  std::string endedAt;    // of the last reply, or empty
  std::string messageId;  // the id of the reply that sent it, or empty
};

// "YYYYMMDD-HHMMSS-" + kindWord: the base name of a broadcast started then
// (before a -2, -3 ... that tells it from another of the same second). GBK.
std::string ReportStamp(const LocalDateTime& when, std::string_view kindWord);
// "YYYYMMDD-HHMMSS-" + kindWord + ("-k" from k = 2) + ".csv". kindWord GBK.
std::string ReportFileName(const LocalDateTime& when, std::string_view kindWord, int attempt);
// YYYY-MM-DD HH:MM:SS.mmm
std::string FormatReportTime(const LocalDateTime& when);
// FormatReportTime's text read back; nothing when it is not one.
std::optional<LocalDateTime> ParseReportTime(std::string_view text);
// One field, guarded and quoted when it must be.
std::string CsvField(std::string_view text);
// The fields' line, CR LF included.
std::string CsvLine(const std::vector<std::string>& fields);
// A delivery report's header and rows.
std::vector<std::string> DeliveryHeader();
std::vector<std::string> DeliveryFields(const ReportRow& row);
// The folder of the reports (GBK, no trailing backslash); empty before Init.
std::string ReportFolder(const std::string& dataFolder);
// The file name of a path (after its last backslash).
std::string FileNameOf(std::string_view path);
// The job file beside a broadcast's first report: <base>.job.json.
std::string JobPathOf(std::string_view reportPath);

// What a plain delivery report's name (YYYYMMDD-HHMMSS-<word>.csv or
// YYYYMMDD-HHMMSS-<word>-<k>.csv, k from 2, <word> a broadcast's command
// word) says; a job's base name with ".csv" reads the same.
struct ReportName {
  BroadcastKind kind = BroadcastKind::kGroups;
  LocalDateTime startedAt;  // to the second
  int number = 1;           // k of "-k"; 1 without
};
// The name parsed; nothing when it is no plain report's name.
std::optional<ReportName> ParseReportName(std::string_view fileName);
// Later starts order after earlier ones, and of one second the higher k.
std::tuple<int, int, int, int, int, int, int> ReportOrder(const ReportName& name);

// A report read back as a spreadsheet reads it (RFC 4180): every row's
// fields, the header's first; texts UTF-8 as written. A last row without its
// line end (cut by a crash while it was written) is left out. Nothing when
// the file cannot be read or does not begin with the byte-order mark.
using ReportRows = std::vector<std::vector<std::string>>;
std::optional<ReportRows> ReadReportRows(Env& files, const std::string& path);
// The text that was written into a cell, from the cell as ReadReportRows
// gives it: the apostrophe that guards a formula-like text taken off. A
// target read back from a report compares equal to the target it was
// written for.
std::string ReportCellText(std::string_view cell);

// A new report file, written row by row.
class CsvReport {
 public:
  // The k-th file name to try (k = 1, 2, ...), GBK.
  using Naming = std::function<std::string(int k)>;

  CsvReport() = default;
  CsvReport(const CsvReport&) = delete;
  CsvReport& operator=(const CsvReport&) = delete;

  // Makes the report folder (when missing) under dataFolder (GBK, ending
  // with a backslash; empty before Init) and a new file in it under the
  // first name of `naming` that is free, and writes the byte-order mark and
  // the header. False when that fails; path() still names the file that was
  // meant.
  bool Open(Env& files, const std::string& dataFolder, const Naming& naming, const std::vector<std::string>& header);
  // Keeps the row for the next batch write.
  void Append(const std::vector<std::string>& fields);
  // Writes every row kept so far.
  void Flush();

  // True while every write so far has succeeded.
  bool ok() const;
  // The report's full path (GBK).
  const std::string& path() const { return path_; }

 private:
  mutable Mutex mutex_;
  AppendFile file_;
  std::string path_;
  bool ok_ = false;
};

// A broadcast's delivery report.
class DeliveryReport {
 public:
  // A new broadcast's report, named for its start.
  bool Open(Env& files, const std::string& dataFolder, const LocalDateTime& startedAt, std::string_view kindWord);
  // A resume's report: "<base>-继续k.csv", the first k free.
  bool OpenResume(Env& files, const std::string& dataFolder, std::string_view base);
  void Append(const ReportRow& row) { report_.Append(DeliveryFields(row)); }
  void Flush() { report_.Flush(); }

  bool ok() const { return report_.ok(); }
  const std::string& path() const { return report_.path(); }

 private:
  CsvReport report_;
};

}  // namespace tovrel
