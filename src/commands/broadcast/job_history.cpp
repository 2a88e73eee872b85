#include "commands/broadcast/job_history.h"

#include <algorithm>
#include <unordered_set>

#include "commands/broadcast/delivery_report.h"
#include "commands/operator_texts.h"
#include "platform/codepage.h"
#include "platform/env.h"

namespace tovrel {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

JobLookup Broken(std::string_view why, std::string path) {
  JobLookup lookup;
  lookup.found = JobLookup::Found::kBroken;
  lookup.why = why;
  lookup.path = std::move(path);
  return lookup;
}

// The resume reports of `base` among the folder's names, by their number.
std::vector<std::string> ResumeReports(const std::vector<std::string>& names, const std::string& base) {
  const std::string stem = base + std::string(kResumeReportInfix);
  std::vector<std::pair<int, std::string>> found;
  for (const std::string& name : names) {
    if (name.compare(0, stem.size(), stem) != 0 || !EndsWith(name, kReportExtension)) continue;
    const std::string_view number =
        std::string_view(name).substr(stem.size(), name.size() - stem.size() - kReportExtension.size());
    if (AllDigits(number) && number.size() <= 6) found.emplace_back(std::stoi(std::string(number)), name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> reports;
  for (auto& [number, name] : found) reports.push_back(std::move(name));
  return reports;
}

// Reads one report of the job into history.sent; the reason when it is none.
const char* ReadReport(Env& files, const std::string& path, const std::unordered_set<std::string>& targetsUtf8,
                       JobHistory& history) {
  const std::optional<ReportRows> rows = ReadReportRows(files, path);
  if (!rows) return kReportUnreadable;
  if (rows->empty() || (*rows)[0] != DeliveryHeader()) return kReportHeaderWrong;
  const std::vector<std::string> results = {SentUtf8(), GivenUpUtf8(), StoppedUtf8(), FailedUtf8()};
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const std::vector<std::string>& row = (*rows)[i];
    if (row.size() != DeliveryHeader().size()) return kReportRowWrong;
    if (std::find(results.begin(), results.end(), row[3]) == results.end()) return kReportRowWrong;
    // Target and message ID as they were written, without a formula guard.
    const std::string targetCell = ReportCellText(row[0]);
    if (targetsUtf8.count(targetCell) == 0) return kReportForeignTarget;
    if (row[3] != SentUtf8()) continue;
    const std::optional<std::u16string> target = Utf8ToWide(targetCell);
    const std::optional<std::u16string> id = Utf8ToWide(ReportCellText(row[7]));
    const std::optional<LocalDateTime> sentAt = ParseReportTime(row[6]);
    if (!target || !id) return kReportRowWrong;
    if (!sentAt) return kReportTimeWrong;
    history.sent.push_back({WideToGbk(*target), WideToGbk(*id), *sentAt});
  }
  return nullptr;
}

}  // namespace

JobLookup NewestJob(Env& files, const std::string& dataFolder) {
  const std::string folder = ReportFolder(dataFolder);
  if (folder.empty()) return {};
  const std::vector<std::string> names = files.ListFiles(folder);
  std::optional<ReportName> newest;
  std::string newestBase;
  for (const std::string& name : names) {
    if (!EndsWith(name, kJobExtension)) continue;
    const std::string base = name.substr(0, name.size() - kJobExtension.size());
    // A job's base name is its first report's name without ".csv".
    const std::optional<ReportName> parsed = ParseReportName(base + std::string(kReportExtension));
    if (!parsed) continue;
    if (!newest || ReportOrder(*parsed) > ReportOrder(*newest)) {
      newest = parsed;
      newestBase = base;
    }
  }
  if (!newest) return {};

  JobLookup lookup;
  JobHistory& history = lookup.history;
  history.base = newestBase;
  history.jobPath = folder + "\\" + newestBase + std::string(kJobExtension);
  const std::optional<std::string> text = files.ReadFile(history.jobPath);
  if (!text) return Broken(kJobUnreadable, history.jobPath);
  ParsedJob parsed = ParseJobText(*text);
  if (!parsed.job) return Broken(parsed.why, history.jobPath);
  history.job = std::move(*parsed.job);
  if (history.job.report != newestBase + std::string(kReportExtension)) {
    return Broken(kJobReportNameWrong, history.jobPath);
  }
  std::unordered_set<std::string> targetsUtf8;
  for (const std::string& target : history.job.targets) targetsUtf8.insert(WideToUtf8(GbkToWide(target)));
  history.reportPaths.push_back(folder + "\\" + history.job.report);
  for (const std::string& name : ResumeReports(names, newestBase)) history.reportPaths.push_back(folder + "\\" + name);
  for (const std::string& path : history.reportPaths) {
    if (const char* why = ReadReport(files, path, targetsUtf8, history)) return Broken(why, path);
  }
  lookup.found = JobLookup::Found::kJob;
  return lookup;
}

TargetList UnsentTargets(const JobHistory& history) {
  std::unordered_set<std::string> sent;
  for (const SentMessage& message : history.sent) sent.insert(message.target);
  TargetList unsent;
  for (const std::string& target : history.job.targets) {
    if (sent.count(target) == 0) unsent.push_back(target);
  }
  return unsent;
}

}  // namespace tovrel
