// The delivery report of one broadcast: a CSV file in the data folder,
//   群发记录\YYYYMMDD-HHMMSS-发群聊.csv   (发好友 for friend broadcasts)
// named for the broadcast's start in local time; when that name is taken,
// -2, -3, ... go before ".csv". The file is UTF-8 with a byte-order mark (so
// that a spreadsheet on a Chinese Windows reads it right), lines end with
// CR LF, and it begins with the header row
//   目标,尝试次数,限流次数,结果,平台回复,开始时间,结束时间
// followed by one row per target, appended (one write each) as each target
// finishes, so a report cut short by a crash still holds every finished row.
// Fields are quoted as CSV requires: a field holding a comma, a quotation
// mark, a CR or an LF is wrapped in quotation marks with its own doubled, so
// no text can break its row. A field that begins with =, +, -, @, a tab or a
// CR gets a leading apostrophe first, so that a spreadsheet shows it as text
// and never runs it as a formula (a platform's reply, or a target ID, is
// outside text); so does one that begins with an apostrophe, so that taking
// one leading apostrophe off gives every text back (ReportCellText,
// report_files.h). Times are local, YYYY-MM-DD HH:MM:SS.mmm.
//
// A folder or file that cannot be written costs the report only: the
// broadcast goes on, and ok() says so.
//
// Thread-safe: Append may be called from any number of threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"

namespace tovrel {

class Env;

inline constexpr const char* kReportFolder = "群发记录";

// One target's line. Texts are UTF-8.
struct ReportRow {
  std::string target;
  std::uint32_t attempts = 0;
  std::uint32_t rateLimited = 0;
  std::string result;     // 已发送, 放弃, 已停止 or 失败
  std::string reply;      // the reply's "message", or empty
  std::string startedAt;  // FormatReportTime of the first attempt, or empty
  std::string endedAt;    // of the last reply, or empty
};

// "YYYYMMDD-HHMMSS-" + kindWord + ("-k" from k = 2) + ".csv". kindWord GBK.
std::string ReportFileName(const LocalDateTime& when, std::string_view kindWord, int attempt);
// YYYY-MM-DD HH:MM:SS.mmm
std::string FormatReportTime(const LocalDateTime& when);
// One field, guarded and quoted when it must be.
std::string CsvField(std::string_view text);
// The row's line, CR LF included.
std::string CsvLine(const ReportRow& row);

// A report read back as a spreadsheet reads it (RFC 4180): every row's
// fields, the header's first; texts UTF-8 as written. A last row without its
// line end (cut by a crash while it was written) is left out. Nothing when
// the file cannot be read or does not begin with the byte-order mark.
using ReportRows = std::vector<std::vector<std::string>>;
std::optional<ReportRows> ReadReportRows(Env& files, const std::string& path);

class DeliveryReport {
 public:
  DeliveryReport() = default;
  DeliveryReport(const DeliveryReport&) = delete;
  DeliveryReport& operator=(const DeliveryReport&) = delete;

  // Makes the folder (when missing) and a new file under dataFolder (GBK,
  // ending with a backslash; empty before Init), and writes the byte-order
  // mark and the header. False when that fails; path() still names the file
  // that was meant.
  bool Open(Env& files, const std::string& dataFolder, const LocalDateTime& startedAt, std::string_view kindWord);
  void Append(const ReportRow& row);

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

}  // namespace tovrel
