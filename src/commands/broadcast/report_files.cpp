#include "commands/broadcast/report_files.h"

#include <algorithm>

#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/job_history.h"
#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "platform/env.h"

namespace tovrel {
namespace {

// The index of a column in the header row, or npos.
std::size_t ColumnOf(const std::vector<std::string>& header, const std::string& title) {
  const auto found = std::find(header.begin(), header.end(), title);
  return found == header.end() ? std::string::npos : static_cast<std::size_t>(found - header.begin());
}

}  // namespace

std::optional<std::string> NewestReportName(const std::vector<std::string>& fileNames) {
  const std::string* newest = nullptr;
  ReportName newestName;
  for (const std::string& fileName : fileNames) {
    const std::optional<ReportName> name = ParseReportName(fileName);
    if (!name) continue;
    if (newest == nullptr || ReportOrder(*name) > ReportOrder(newestName) ||
        (ReportOrder(*name) == ReportOrder(newestName) && fileName > *newest)) {
      newest = &fileName;
      newestName = *name;
    }
  }
  if (newest == nullptr) return std::nullopt;
  return *newest;
}

std::optional<std::string> NewestReportPath(Env& files, const std::string& dataFolder) {
  const std::string folder = ReportFolder(dataFolder);
  if (folder.empty()) return std::nullopt;
  const std::optional<std::string> name = NewestReportName(files.ListFiles(folder));
  if (!name) return std::nullopt;
  return folder + "\\" + *name;
}

namespace {

// Counts a report's rows by result into summary; false when it cannot be
// read as a report.
bool CountResults(Env& files, const std::string& path, ReportSummary& summary) {
  const std::optional<ReportRows> rows = ReadReportRows(files, path);
  if (!rows || rows->empty()) return false;
  const std::size_t result = ColumnOf(rows->front(), ReportResultTitleUtf8());
  if (result == std::string::npos) return false;
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const std::vector<std::string>& row = (*rows)[i];
    ++summary.targets;
    if (result >= row.size()) continue;
    const std::string& outcome = row[result];
    if (outcome == SentUtf8()) ++summary.sent;
    if (outcome == GivenUpUtf8()) ++summary.givenUp;
    if (outcome == StoppedUtf8()) ++summary.stopped;
    if (outcome == FailedUtf8()) ++summary.failed;
  }
  return true;
}

}  // namespace

std::optional<LastReport> ReadLastReport(Env& files, const std::string& dataFolder) {
  const std::optional<std::string> path = NewestReportPath(files, dataFolder);
  if (!path) return std::nullopt;
  LastReport last;
  last.path = *path;
  last.summary.name = *ParseReportName(FileNameOf(*path));
  // A broadcast that was resumed: its job and every report of it say what
  // was sent; the last resume's report says what is left over and why.
  const JobLookup job = NewestJob(files, dataFolder);
  if (job.found == JobLookup::Found::kJob && job.history.reportPaths.size() > 1 &&
      job.history.reportPaths.front() == *path) {
    const JobHistory& history = job.history;
    last.path = history.reportPaths.back();
    ReportSummary leftOver;
    if (!CountResults(files, last.path, leftOver)) return last;
    last.summary.targets = history.job.targets.size();
    last.summary.sent = history.job.targets.size() - UnsentTargets(history).size();
    last.summary.givenUp = leftOver.givenUp;
    last.summary.stopped = leftOver.stopped;
    last.summary.failed = leftOver.failed;
    last.readable = true;
    return last;
  }
  last.readable = CountResults(files, *path, last.summary);
  return last;
}

std::string LastBroadcastText(const std::optional<LastReport>& last) {
  if (!last) return kNoLastBroadcastLine;
  if (!last->readable) return kUnreadableLastBroadcastLine;
  const ReportSummary& s = last->summary;
  const LocalDateTime& t = s.name.startedAt;
  return LastBroadcastLine(TextsOf(s.name.kind).word, t.month, t.day, t.hour, t.minute, s.sent, s.targets, s.givenUp);
}

}  // namespace tovrel
