// The reports of the broadcasts: CSV files in the archive (archive_names.h
// names them).
//
// Every report is UTF-8 with a byte-order mark (so that a spreadsheet on a
// Chinese Windows reads it right), lines end with CR LF, and it begins with
// its header row. A delivery report's columns are DeliveryColumn's, a recall
// report's RecallColumn's, each titled once (operator_texts.h), and read back
// by their titles (ReadReportTable). Rows are written in batches
// (AppendFile::AppendBatched): each at the latest
// AppendFile::kBatchMilliseconds after it finished, and all of them at Flush,
// which the runs call at their stop and their end. A report cut short by a
// crash holds every row finished up to that interval before it; a target
// finished later has no row and counts as not sent, so finishing that
// broadcast sends it again (at most that interval's targets twice).
// Fields are quoted as CSV requires: a field holding a comma, a quotation
// mark, a CR or an LF is wrapped in quotation marks with its own doubled, so
// no text can break its row. A field that begins with =, +, -, @, a tab or a
// CR gets a leading apostrophe first, so that a spreadsheet shows it as text
// and never runs it as a formula (a platform's reply, or a target ID, is
// outside text); so does one that begins with an apostrophe, so that taking
// one leading apostrophe off gives every text back (ReportCellText). Times
// are local, YYYY-MM-DD HH:MM:SS.mmm.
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
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"

namespace tovrel {

class Env;

// The columns of a delivery report and of a recall report, in file order.
enum class DeliveryColumn { kTarget, kAttempts, kRateLimited, kResult, kReply, kStartedAt, kEndedAt, kMessageId };
enum class RecallColumn { kTarget, kMessageId, kResult, kSentAt, kRecalledAt };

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

// A report's rows, read by the titles of its columns: Cell(row, column)
// with `column` an enum of the columns in the order of `titles`.
struct ReportTableRead;
class ReportTable {
 public:
  std::size_t size() const { return rows_.size(); }
  template <typename Column>
  const std::string& Cell(std::size_t row, Column column) const {
    return rows_[row][at_[static_cast<std::size_t>(column)]];
  }

 private:
  friend ReportTableRead ReadReportTable(Env& files, const std::string& path, const std::vector<std::string>& titles);
  std::vector<std::vector<std::string>> rows_;  // the header left out
  std::vector<std::size_t> at_;                 // each column's index in the file
};
// The table, or why the file is none: it cannot be read (kReportUnreadable),
// a title is missing (kReportHeaderWrong), a row has another width
// (kReportRowWrong).
struct ReportTableRead {
  std::optional<ReportTable> table;
  const char* why = nullptr;
};
ReportTableRead ReadReportTable(Env& files, const std::string& path, const std::vector<std::string>& titles);

// A new report file, written row by row.
class CsvReport {
 public:
  // The k-th file name to try (k = 1, 2, ...), GBK.
  using Naming = std::function<std::string(int k)>;

  CsvReport() = default;
  CsvReport(const CsvReport&) = delete;
  CsvReport& operator=(const CsvReport&) = delete;

  // Makes the folder (when missing; GBK, no trailing backslash, empty before
  // Init) and a new file in it under the first name of `naming` that is
  // free, and writes the byte-order mark and the header. False when that
  // fails; path() still names the file that was meant. `chosen` is the k of
  // the name taken (or meant).
  bool Open(Env& files, const std::string& folder, const Naming& naming, const std::vector<std::string>& header,
            int* chosen = nullptr);
  // Keeps the row for the next batch write. False when a row could not be
  // written (now or before: after a failed write no row is written, so
  // that no row is glued to a part of another).
  bool Append(const std::vector<std::string>& fields);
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

// A delivery report: its rows are ReportRow's.
class DeliveryReport {
 public:
  bool Open(Env& files, const std::string& folder, const CsvReport::Naming& naming, int* chosen = nullptr) {
    return report_.Open(files, folder, naming, DeliveryHeader(), chosen);
  }
  bool Append(const ReportRow& row) { return report_.Append(DeliveryFields(row)); }
  void Flush() { report_.Flush(); }

  bool ok() const { return report_.ok(); }
  const std::string& path() const { return report_.path(); }

 private:
  CsvReport report_;
};

}  // namespace tovrel
