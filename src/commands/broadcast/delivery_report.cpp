#include "commands/broadcast/delivery_report.h"

#include <cstdio>
#include <mutex>
#include <tuple>

#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "platform/env.h"

namespace tovrel {
namespace {

// `count` decimal digits of text from `at`, as a number.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "-k" with k a number from 2 without leading zeros, or nothing.
bool ParseNumber(std::string_view rest, int& number) {
  number = 1;
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest.size() > 10 || rest[0] != '-' || rest[1] == '0') return false;
  long long value = 0;
  for (const char c : rest.substr(1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 2 || value > 0x7FFFFFFF) return false;
  number = static_cast<int>(value);
  return true;
}

// A broadcast seldom shares its second with another; past this many names
// for the same second the report is given up rather than searched on.
constexpr int kMostNames = 1000;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string ReportStamp(const LocalDateTime& when, std::string_view kindWord) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  return stamp + std::string(kindWord);
}

std::string ReportFileName(const LocalDateTime& when, std::string_view kindWord, int attempt) {
  std::string name = ReportStamp(when, kindWord);
  if (attempt >= 2) name += "-" + std::to_string(attempt);
  return name + std::string(kReportExtension);
}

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
  if (!Digits(text, 0, 4, when.year) || !Digits(text, 5, 2, when.month) || !Digits(text, 8, 2, when.day) ||
      !Digits(text, 11, 2, when.hour) || !Digits(text, 14, 2, when.minute) || !Digits(text, 17, 2, when.second) ||
      !Digits(text, 20, 3, when.millisecond)) {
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

std::string ReportFolder(const std::string& dataFolder) { return DataFilePath(dataFolder, kReportFolder); }

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JobPathOf(std::string_view reportPath) {
  std::string path(reportPath);
  if (path.size() >= kReportExtension.size() &&
      path.compare(path.size() - kReportExtension.size(), kReportExtension.size(), kReportExtension) == 0) {
    path.resize(path.size() - kReportExtension.size());
  }
  return path + std::string(kJobExtension);
}

std::optional<ReportName> ParseReportName(std::string_view fileName) {
  if (fileName.size() < 16 + kReportExtension.size() ||
      fileName.substr(fileName.size() - kReportExtension.size()) != kReportExtension) {
    return std::nullopt;
  }
  ReportName name;
  LocalDateTime& t = name.startedAt;
  if (!Digits(fileName, 0, 4, t.year) || !Digits(fileName, 4, 2, t.month) || !Digits(fileName, 6, 2, t.day) ||
      fileName[8] != '-' || !Digits(fileName, 9, 2, t.hour) || !Digits(fileName, 11, 2, t.minute) ||
      !Digits(fileName, 13, 2, t.second) || fileName[15] != '-') {
    return std::nullopt;
  }
  const std::string_view rest = fileName.substr(16, fileName.size() - 16 - kReportExtension.size());
  for (const BroadcastKind kind : {BroadcastKind::kGroups, BroadcastKind::kFriends}) {
    const std::string_view word = TextsOf(kind).word;
    if (rest.substr(0, word.size()) != word) continue;
    if (!ParseNumber(rest.substr(word.size()), name.number)) return std::nullopt;
    name.kind = kind;
    return name;
  }
  return std::nullopt;
}

std::tuple<int, int, int, int, int, int, int> ReportOrder(const ReportName& name) {
  const LocalDateTime& t = name.startedAt;
  return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, name.number);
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

bool CsvReport::Open(Env& files, const std::string& dataFolder, const Naming& naming,
                     const std::vector<std::string>& header) {
  std::lock_guard<Mutex> lock(mutex_);
  ok_ = false;
  const std::string folder = ReportFolder(dataFolder);
  path_ = (folder.empty() ? std::string(kReportFolder) : folder) + "\\" + naming(1);
  if (folder.empty()) return false;
  files.MakeDirectory(folder);
  for (int k = 1; k <= kMostNames; ++k) {
    const std::string path = folder + "\\" + naming(k);
    const AppendFile::Created created = files.CreateNewFile(path, file_);
    if (created == AppendFile::Created::kExists) continue;
    path_ = path;
    if (created == AppendFile::Created::kFailed) return false;
    ok_ = file_.Append(std::string(kByteOrderMark) + CsvLine(header));
    return ok_;
  }
  return false;
}

void CsvReport::Append(const std::vector<std::string>& fields) {
  const std::string line = CsvLine(fields);  // made outside the lock
  std::lock_guard<Mutex> lock(mutex_);
  if (ok_ && !file_.AppendBatched(line)) ok_ = false;
}

void CsvReport::Flush() {
  std::lock_guard<Mutex> lock(mutex_);
  if (ok_ && !file_.Flush()) ok_ = false;
}

bool CsvReport::ok() const {
  std::lock_guard<Mutex> lock(mutex_);
  return ok_;
}

bool DeliveryReport::Open(Env& files, const std::string& dataFolder, const LocalDateTime& startedAt,
                          std::string_view kindWord) {
  const std::string word(kindWord);
  return report_.Open(
      files, dataFolder, [&](int k) { return ReportFileName(startedAt, word, k); }, DeliveryHeader());
}

bool DeliveryReport::OpenResume(Env& files, const std::string& dataFolder, std::string_view base) {
  const std::string stem = std::string(base) + std::string(kResumeReportInfix);
  return report_.Open(
      files, dataFolder, [&](int k) { return stem + std::to_string(k) + std::string(kReportExtension); },
      DeliveryHeader());
}

}  // namespace tovrel
