#include "commands/broadcast/delivery_report.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "commands/broadcast/archive_names.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "platform/env.h"

namespace tovrel {
namespace {

// A broadcast seldom shares its second with another; past this many names
// for the same second the report is given up rather than searched on.
constexpr int kMostNames = 1000;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string FormatReportTime(const LocalDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", when.year, when.month, when.day, when.hour,
                when.minute, when.second, when.millisecond);
  return text;
}

std::optional<LocalDateTime> ParseReportTime(std::string_view text) {
  LocalDateTime when;
  if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.') {
    return std::nullopt;
  }
  if (!ReadDigits(text, 0, 4, when.year) || !ReadDigits(text, 5, 2, when.month) || !ReadDigits(text, 8, 2, when.day) ||
      !ReadDigits(text, 11, 2, when.hour) || !ReadDigits(text, 14, 2, when.minute) ||
      !ReadDigits(text, 17, 2, when.second) || !ReadDigits(text, 20, 3, when.millisecond)) {
    return std::nullopt;
  }
  if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31 || when.hour > 23 || when.minute > 59 ||
      when.second > 60) {
    return std::nullopt;
  }
  return when;
}

std::string CsvField(std::string_view text) {
  // Spreadsheets take a cell that begins with =, +, - or @ for a formula,
  // and some skip a leading tab or CR first; the apostrophe makes it text.
  // A text that begins with an apostrophe gets one too, so that a reader
  // gets every text back by taking one leading apostrophe off.
  const bool formulaLike = !text.empty() && std::string_view("=+-@\t\r'").find(text.front()) != std::string_view::npos;
  const std::string guarded = formulaLike ? "'" + std::string(text) : std::string(text);
  if (guarded.find_first_of(",\"\r\n") == std::string::npos) return guarded;
  std::string quoted = "\"";
  for (const char c : guarded) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  return line + "\r\n";
}

std::vector<std::string> DeliveryHeader() { return DeliveryReportHeaderUtf8(); }

std::vector<std::string> DeliveryFields(const ReportRow& row) {
  return {row.target,
          std::to_string(row.attempts),
          std::to_string(row.rateLimited),
          row.result,
          row.reply,
          row.startedAt,
          row.endedAt,
          row.messageId};
}

std::string ReportCellText(std::string_view cell) {
  return std::string(!cell.empty() && cell.front() == '\'' ? cell.substr(1) : cell);
}

std::optional<ReportRows> ReadReportRows(Env& files, const std::string& path) {
  const std::optional<std::string> text = files.ReadFile(path);
  if (!text || text->compare(0, kByteOrderMark.size(), kByteOrderMark) != 0) return std::nullopt;
  ReportRows rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = kByteOrderMark.size(); i < text->size(); ++i) {
    const char c = (*text)[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text->size() && (*text)[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return rows;  // a row without its line end is not in it
}

ReportTableRead ReadReportTable(Env& files, const std::string& path, const std::vector<std::string>& titles) {
  std::optional<ReportRows> rows = ReadReportRows(files, path);
  if (!rows) return {std::nullopt, kReportUnreadable};
  if (rows->empty()) return {std::nullopt, kReportHeaderWrong};
  ReportTable table;
  const std::vector<std::string>& header = rows->front();
  for (const std::string& title : titles) {
    const auto found = std::find(header.begin(), header.end(), title);
    if (found == header.end()) return {std::nullopt, kReportHeaderWrong};
    table.at_.push_back(static_cast<std::size_t>(found - header.begin()));
  }
  for (std::size_t i = 1; i < rows->size(); ++i) {
    if ((*rows)[i].size() != header.size()) return {std::nullopt, kReportRowWrong};
    table.rows_.push_back(std::move((*rows)[i]));
  }
  return {std::move(table), nullptr};
}

bool CsvReport::Open(Env& files, const std::string& folder, const Naming& naming,
                     const std::vector<std::string>& header, int* chosen) {
  std::lock_guard<Mutex> lock(mutex_);
  ok_ = false;
  if (chosen != nullptr) *chosen = 1;
  path_ = (folder.empty() ? std::string(kArchiveFolder) : folder) + "\\" + naming(1);
  if (folder.empty()) return false;
  files.MakeDirectory(folder);
  for (int k = 1; k <= kMostNames; ++k) {
    const std::string path = folder + "\\" + naming(k);
    const AppendFile::Created created = files.CreateNewFile(path, file_);
    if (created == AppendFile::Created::kExists) continue;
    path_ = path;
    if (chosen != nullptr) *chosen = k;
    if (created == AppendFile::Created::kFailed) return false;
    ok_ = file_.Append(std::string(kByteOrderMark) + CsvLine(header));
    return ok_;
  }
  return false;
}

bool CsvReport::Append(const std::vector<std::string>& fields) {
  const std::string line = CsvLine(fields);  // made outside the lock
  std::lock_guard<Mutex> lock(mutex_);
  if (ok_ && !file_.AppendBatched(line)) ok_ = false;
  return ok_;
}

void CsvReport::Flush() {
  std::lock_guard<Mutex> lock(mutex_);
  if (ok_ && !file_.Flush()) ok_ = false;
}

bool CsvReport::ok() const {
  std::lock_guard<Mutex> lock(mutex_);
  return ok_;
}

}  // namespace tovrel
