#include "commands/broadcast/archive_names.h"

#include <cstdio>

#include "commands/data_folder.h"

namespace tovrel {
namespace {

constexpr std::string_view kReportExtension = ".csv";
constexpr std::string_view kJobExtension = ".job.json";
constexpr std::string_view kResumeInfix = "-继续";
constexpr std::string_view kRecallInfix = "-撤回";
// Part and name numbers are small; more digits are no name of ours.
constexpr std::size_t kMostDigits = 6;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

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

// A whole text of digits without a leading zero, at least `least`.
bool Number(std::string_view text, int least, int& value) {
  if (text.empty() || text.size() > kMostDigits || text[0] == '0') return false;
  if (!Digits(text, 0, text.size(), value)) return false;
  return value >= least;
}

}  // namespace

std::string BaseName(const LocalDateTime& when, BroadcastKind kind, int n) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  std::string base = stamp + std::string(KindOf(kind).word);
  if (n >= 2) base += "-" + std::to_string(n);
  return base;
}

std::optional<BaseNameParts> ParseBaseName(std::string_view base) {
  BaseNameParts parts;
  LocalDateTime& t = parts.startedAt;
  if (base.size() < 16 || !Digits(base, 0, 4, t.year) || !Digits(base, 4, 2, t.month) || !Digits(base, 6, 2, t.day) ||
      base[8] != '-' || !Digits(base, 9, 2, t.hour) || !Digits(base, 11, 2, t.minute) ||
      !Digits(base, 13, 2, t.second) || base[15] != '-') {
    return std::nullopt;
  }
  const std::string_view rest = base.substr(16);
  for (const BroadcastKindRow& row : BroadcastKinds()) {
    const std::string_view word = row.word;
    if (rest.substr(0, word.size()) != word) continue;
    const std::string_view after = rest.substr(word.size());
    parts.kind = row.kind;
    if (after.empty()) return parts;
    if (after[0] == '-' && Number(after.substr(1), 2, parts.n)) return parts;
  }
  return std::nullopt;
}

std::string FileName(const ArchiveFileName& file) {
  switch (file.type) {
    case ArchiveFileType::kReport: return file.base + std::string(kReportExtension);
    case ArchiveFileType::kJob: return file.base + std::string(kJobExtension);
    case ArchiveFileType::kResumeReport:
      return file.base + std::string(kResumeInfix) + std::to_string(file.part) + std::string(kReportExtension);
    case ArchiveFileType::kRecallReport:
      return file.base + std::string(kRecallInfix) + (file.part >= 2 ? "-" + std::to_string(file.part) : "") +
             std::string(kReportExtension);
  }
  return {};
}

std::optional<ArchiveFileName> ParseFileName(std::string_view fileName) {
  ArchiveFileName file;
  std::string_view stem;
  if (EndsWith(fileName, kJobExtension)) {
    file.type = ArchiveFileType::kJob;
    stem = fileName.substr(0, fileName.size() - kJobExtension.size());
  } else if (EndsWith(fileName, kReportExtension)) {
    stem = fileName.substr(0, fileName.size() - kReportExtension.size());
    const std::size_t resume = stem.rfind(kResumeInfix);
    const std::size_t recall = stem.rfind(kRecallInfix);
    if (resume != std::string_view::npos && Number(stem.substr(resume + kResumeInfix.size()), 1, file.part)) {
      file.type = ArchiveFileType::kResumeReport;
      stem = stem.substr(0, resume);
    } else if (recall != std::string_view::npos) {
      const std::string_view after = stem.substr(recall + kRecallInfix.size());
      if (!after.empty() && !(after[0] == '-' && Number(after.substr(1), 2, file.part))) return std::nullopt;
      file.type = ArchiveFileType::kRecallReport;
      stem = stem.substr(0, recall);
    } else {
      file.type = ArchiveFileType::kReport;
    }
  } else {
    return std::nullopt;
  }
  if (!ParseBaseName(stem)) return std::nullopt;
  file.base = std::string(stem);
  return file;
}

std::string ArchiveFolder(const std::string& dataFolder) { return DataFilePath(dataFolder, kArchiveFolder); }

std::string ArchivePath(const std::string& dataFolder, const ArchiveFileName& file) {
  const std::string folder = ArchiveFolder(dataFolder);
  if (folder.empty()) return {};
  return folder + "\\" + FileName(file);
}

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace tovrel
