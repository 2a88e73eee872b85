#include "commands/broadcast/delivery_report.h"

#include <cstdio>
#include <mutex>

#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "platform/env.h"

namespace tovrel {
namespace {

// A broadcast seldom shares its second with another; past this many names
// for the same second the report is given up rather than searched on.
constexpr int kMostNamesPerSecond = 1000;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string ReportFileName(const LocalDateTime& when, std::string_view kindWord, int attempt) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  std::string name = stamp;
  name += kindWord;
  if (attempt >= 2) name += "-" + std::to_string(attempt);
  return name + ".csv";
}

std::string FormatReportTime(const LocalDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", when.year, when.month, when.day, when.hour,
                when.minute, when.second, when.millisecond);
  return text;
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

std::string CsvLine(const ReportRow& row) {
  return CsvField(row.target) + "," + std::to_string(row.attempts) + "," + std::to_string(row.rateLimited) + "," +
         CsvField(row.result) + "," + CsvField(row.reply) + "," + CsvField(row.startedAt) + "," +
         CsvField(row.endedAt) + "\r\n";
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

bool DeliveryReport::Open(Env& files, const std::string& dataFolder, const LocalDateTime& startedAt,
                          std::string_view kindWord) {
  std::lock_guard<Mutex> lock(mutex_);
  ok_ = false;
  const std::string folder = DataFilePath(dataFolder, kReportFolder);
  path_ = (folder.empty() ? std::string(kReportFolder) : folder) + "\\" + ReportFileName(startedAt, kindWord, 1);
  if (folder.empty()) return false;
  files.MakeDirectory(folder);
  for (int attempt = 1; attempt <= kMostNamesPerSecond; ++attempt) {
    const std::string path = folder + "\\" + ReportFileName(startedAt, kindWord, attempt);
    const AppendFile::Created created = files.CreateNewFile(path, file_);
    if (created == AppendFile::Created::kExists) continue;
    path_ = path;
    if (created == AppendFile::Created::kFailed) return false;
    ok_ = file_.Append(std::string(kByteOrderMark) + ReportHeaderUtf8() + "\r\n");
    return ok_;
  }
  return false;
}

void DeliveryReport::Append(const ReportRow& row) {
  const std::string line = CsvLine(row);  // made outside the lock
  std::lock_guard<Mutex> lock(mutex_);
  if (ok_ && !file_.Append(line)) ok_ = false;
}

bool DeliveryReport::ok() const {
  std::lock_guard<Mutex> lock(mutex_);
  return ok_;
}

}  // namespace tovrel
