#include "commands/broadcast/archive.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "commands/broadcast/archive_names.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "json/json_document.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "scriptjson/json_check.h"

namespace tovrel {
namespace {

constexpr int kIndexVersion = 1;
// The send times of this many recent broadcasts are kept in memory.
constexpr std::size_t kTimedBroadcasts = 8;

std::string Utf8(const std::string& gbk) { return WideToUtf8(GbkToWide(gbk)); }
std::string Quoted(std::string_view gbk) { return "\"" + EscapeJsonText(gbk) + "\""; }

std::string IndexPath(const std::string& dataFolder) {
  const std::string folder = ArchiveFolder(dataFolder);
  return folder.empty() ? std::string() : folder + "\\" + kArchiveIndexName;
}

// Base names in the order of their start, then their -n, then their bytes.
bool NamedEarlier(const std::string& a, const std::string& b) {
  const std::optional<BaseNameParts> pa = ParseBaseName(a);
  const std::optional<BaseNameParts> pb = ParseBaseName(b);
  const auto key = [](const BaseNameParts& p) {
    const LocalDateTime& t = p.startedAt;
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, p.n);
  };
  if (key(*pa) != key(*pb)) return key(*pa) < key(*pb);
  return a < b;
}

// The archive's files of one base and type, by their part.
std::vector<std::string> PartsOf(const std::vector<std::string>& names, const std::string& base, ArchiveFileType type) {
  std::vector<std::pair<int, std::string>> found;
  for (const std::string& name : names) {
    const std::optional<ArchiveFileName> file = ParseFileName(name);
    if (file && file->type == type && file->base == base) found.emplace_back(file->part, name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> parts;
  for (auto& [part, name] : found) parts.push_back(std::move(name));
  return parts;
}

std::optional<TargetResult> ResultOfCell(const std::string& cell) {
  if (cell == SentUtf8()) return TargetResult::kSent;
  if (cell == GivenUpUtf8()) return TargetResult::kGivenUp;
  if (cell == StoppedUtf8()) return TargetResult::kStopped;
  if (cell == FailedUtf8()) return TargetResult::kFailed;
  return std::nullopt;
}

// One delivery report of the history; the reason when it is none.
const char* ReadDeliveryReport(Env& files, const std::string& path, const std::set<std::string>& targetsUtf8,
                               BroadcastHistory& history) {
  const ReportTableRead read = ReadReportTable(files, path, DeliveryReportHeaderUtf8());
  if (!read.table) return read.why;
  const ReportTable& table = *read.table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::optional<TargetResult> result = ResultOfCell(table.Cell(i, DeliveryColumn::kResult));
    if (!result) return kReportRowWrong;
    // Target and message ID as they were written, without a formula guard.
    const std::string targetCell = ReportCellText(table.Cell(i, DeliveryColumn::kTarget));
    if (targetsUtf8.count(targetCell) == 0) return kReportForeignTarget;
    const std::optional<std::u16string> target = Utf8ToWide(targetCell);
    const std::optional<std::u16string> id = Utf8ToWide(ReportCellText(table.Cell(i, DeliveryColumn::kMessageId)));
    if (!target || !id) return kReportRowWrong;
    const std::string targetGbk = WideToGbk(*target);
    history.lastResults[targetGbk] = *result;
    if (*result != TargetResult::kSent) continue;
    const std::optional<LocalDateTime> sentAt = ParseReportTime(table.Cell(i, DeliveryColumn::kEndedAt));
    if (!sentAt) return kReportTimeWrong;
    history.sent.push_back({targetGbk, WideToGbk(*id), *sentAt});
  }
  return nullptr;
}

// One recall report of the history; the reason when it is none.
const char* ReadRecallReport(Env& files, const std::string& path, const std::set<std::string>& targetsUtf8,
                             std::map<std::pair<std::string, std::string>, std::string>& lastOutcome) {
  const ReportTableRead read = ReadReportTable(files, path, RecallReportHeaderUtf8());
  if (!read.table) return read.why;
  const ReportTable& table = *read.table;
  const std::vector<std::string> outcomes = {RecalledUtf8(), RecallFailedUtf8(), ExpiredUtf8(), NoMessageIdUtf8(),
                                             StoppedUtf8()};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& outcome = table.Cell(i, RecallColumn::kResult);
    if (std::find(outcomes.begin(), outcomes.end(), outcome) == outcomes.end()) return kReportRowWrong;
    const std::string targetCell = ReportCellText(table.Cell(i, RecallColumn::kTarget));
    if (targetsUtf8.count(targetCell) == 0) return kReportForeignTarget;
    const std::optional<std::u16string> target = Utf8ToWide(targetCell);
    const std::optional<std::u16string> id = Utf8ToWide(ReportCellText(table.Cell(i, RecallColumn::kMessageId)));
    if (!target || !id) return kReportRowWrong;
    lastOutcome[{WideToGbk(*target), WideToGbk(*id)}] = outcome;
  }
  return nullptr;
}

}  // namespace

TargetList BroadcastHistory::Unsent() const {
  TargetList unsent;
  for (const std::string& target : job.targets) {
    const auto found = lastResults.find(target);
    if (found == lastResults.end() || found->second != TargetResult::kSent) unsent.push_back(target);
  }
  return unsent;
}

std::size_t BroadcastHistory::Count(TargetResult result) const {
  std::size_t n = 0;
  for (const auto& [target, last] : lastResults) n += last == result ? 1 : 0;
  return n;
}

BroadcastState StateOf(const BroadcastHistory& history) {
  if (history.recalled) return BroadcastState::kRecalled;
  if (history.Unsent().empty()) return BroadcastState::kDone;
  return history.resumable ? BroadcastState::kResumable : BroadcastState::kNotResumable;
}

// --- The index ---------------------------------------------------------------

BroadcastArchive::Index BroadcastArchive::LoadLocked(Env& files, const std::string& dataFolder) {
  Index index;
  const std::string path = IndexPath(dataFolder);
  if (path.empty()) return index;
  const std::optional<std::string> text = files.ReadFile(path);
  if (!text) {
    // No index: the jobs there are numbered once, in the order of their names.
    std::vector<std::string> bases;
    for (const std::string& name : files.ListFiles(ArchiveFolder(dataFolder))) {
      const std::optional<ArchiveFileName> file = ParseFileName(name);
      if (file && file->type == ArchiveFileType::kJob) bases.push_back(file->base);
    }
    if (bases.empty()) return index;
    std::sort(bases.begin(), bases.end(), NamedEarlier);
    for (std::string& base : bases) {
      Entry entry;
      entry.number = ++index.last;
      entry.base = std::move(base);
      index.entries.push_back(std::move(entry));
    }
    SaveLocked(files, dataFolder, index);
    return index;
  }
  const auto damaged = [&] {
    Index broken;
    broken.fault = {kIndexDamaged, path};
    return broken;
  };
  const std::optional<std::u16string> wide = Utf8ToWide(*text);
  if (!wide || !detail::CheckJsonText(*wide).ok) return damaged();
  JsonDocument doc;
  if (!doc.ParseWide(*wide, true) || doc.KindOf("") != static_cast<int>(JsonKind::Object)) return damaged();
  const auto isInteger = [&](const JsonDocument& d, std::string_view p) {
    return d.KindOf(p) == static_cast<int>(JsonKind::Integer) && d.GetInteger(p) >= 0;
  };
  if (!isInteger(doc, "version") || doc.GetInteger("version") != kIndexVersion || !isInteger(doc, "last") ||
      doc.KindOf("broadcasts") != static_cast<int>(JsonKind::Array)) {
    return damaged();
  }
  index.last = static_cast<std::uint64_t>(doc.GetInteger("last"));
  const JsonDocument list = doc.GetMember("", "broadcasts");
  const int count = list.Count("");
  for (int i = 0; i < count; ++i) {
    const JsonDocument item = list.GetItem("", i);
    const auto isText = [&](std::string_view p) { return item.KindOf(p) == static_cast<int>(JsonKind::String); };
    const auto isBool = [&](std::string_view p) { return item.KindOf(p) == static_cast<int>(JsonKind::Boolean); };
    if (!isInteger(item, "number") || !isText("base") || !isBool("resumable") || !isText("why") || !isText("path") ||
        !isBool("recalled") || item.KindOf("left") != static_cast<int>(JsonKind::Integer)) {
      return damaged();
    }
    Entry entry;
    entry.number = static_cast<std::uint64_t>(item.GetInteger("number"));
    entry.base = item.GetString("base");
    entry.resumable = item.GetBoolean("resumable");
    entry.notResumable = {item.GetString("why"), item.GetString("path")};
    entry.recalled = item.GetBoolean("recalled");
    entry.left = item.GetInteger("left");
    const bool inOrder = index.entries.empty() || index.entries.back().number < entry.number;
    if (!ParseBaseName(entry.base) || entry.number > index.last || !inOrder ||
        (!entry.resumable && entry.notResumable.why.empty())) {
      return damaged();
    }
    index.entries.push_back(std::move(entry));
  }
  return index;
}

bool BroadcastArchive::SaveLocked(Env& files, const std::string& dataFolder, Index& index) {
  if (index.entries.size() > kIndexKeeps) {
    index.entries.erase(index.entries.begin(), index.entries.end() - kIndexKeeps);
  }
  std::string text = "{\r\n  \"version\": " + std::to_string(kIndexVersion) +
                     ",\r\n  \"last\": " + std::to_string(index.last) + ",\r\n  \"broadcasts\": [";
  bool first = true;
  for (const Entry& e : index.entries) {
    text += first ? "\r\n    " : ",\r\n    ";
    first = false;
    text += "{\"number\": " + std::to_string(e.number) + ", \"base\": " + Quoted(e.base) +
            ", \"resumable\": " + (e.resumable ? "true" : "false") + ", \"why\": " + Quoted(e.notResumable.why) +
            ", \"path\": " + Quoted(e.notResumable.path) + ", \"recalled\": " + (e.recalled ? "true" : "false") +
            ", \"left\": " + std::to_string(e.left) + "}";
  }
  text += "\r\n  ]\r\n}\r\n";
  const std::string folder = ArchiveFolder(dataFolder);
  if (folder.empty()) return false;
  files.MakeDirectory(folder);
  return files.WriteFileAtomically(IndexPath(dataFolder), Utf8(text));
}

template <typename Change>
void BroadcastArchive::UpdateLocked(Env& files, const std::string& dataFolder, std::uint64_t number, Change change) {
  Index index = LoadLocked(files, dataFolder);
  if (!index.fault.ok()) return;
  for (Entry& entry : index.entries) {
    if (entry.number != number) continue;
    change(entry);
    SaveLocked(files, dataFolder, index);
    return;
  }
}

// --- Recording -----------------------------------------------------------------

BroadcastArchive::Started BroadcastArchive::StartBroadcast(Env& files, const std::string& dataFolder, JobFile job,
                                                           const LocalDateTime& now, DeliveryReport& report) {
  std::lock_guard<Mutex> lock(mutex_);
  Started started;
  int n = 1;
  report.Open(
      files, ArchiveFolder(dataFolder),
      [&](int k) {
        return FileName({ArchiveFileType::kReport, BaseName(now, job.kind, k)});
      },
      &n);
  started.base = BaseName(now, job.kind, n);
  const std::string jobPath = ArchivePath(dataFolder, {ArchiveFileType::kJob, started.base});

  Index index = LoadLocked(files, dataFolder);
  if (!index.fault.ok()) {
    started.status = index.fault;  // not numbered; the damaged index is left as it is
    unrecorded_ = index.fault;
    return started;
  }
  Entry entry;
  entry.number = started.number = ++index.last;
  entry.base = started.base;
  if (!report.ok()) {
    entry.resumable = false;
    entry.notResumable = {kReportNotWrittenWhy, report.path()};
  }
  index.entries.push_back(entry);
  if (!SaveLocked(files, dataFolder, index)) {
    // The report's failure, when it failed too, is the one the operator can mend.
    started.status = report.ok() ? ArchiveStatus{kIndexNotWritten, IndexPath(dataFolder)} : entry.notResumable;
    unrecorded_ = started.status;
    return started;
  }
  unrecorded_.reset();
  if (!report.ok()) {
    started.status = entry.notResumable;
    return started;
  }
  job.startedAt = FormatReportTime(now);
  job.report = FileName({ArchiveFileType::kReport, started.base});
  if (!files.WriteFileAtomically(jobPath, JobText(job))) {
    started.status = {kJobNotWritten, jobPath};
    index.entries.back().resumable = false;
    index.entries.back().notResumable = started.status;
    SaveLocked(files, dataFolder, index);
  }
  return started;
}

ArchiveStatus BroadcastArchive::StartResume(Env& files, const std::string& dataFolder, const BroadcastHistory& history,
                                            DeliveryReport& report) {
  std::lock_guard<Mutex> lock(mutex_);
  const std::string base = history.base;
  if (report.Open(files, ArchiveFolder(dataFolder), [&](int k) {
        return FileName({ArchiveFileType::kResumeReport, base, k});
      })) {
    return {};
  }
  return {kResumeReportNotWritten, report.path()};
}

ArchiveStatus BroadcastArchive::StartRecall(Env& files, const std::string& dataFolder, const BroadcastHistory& history,
                                            CsvReport& report, const std::vector<std::string>& header) {
  std::lock_guard<Mutex> lock(mutex_);
  UpdateLocked(files, dataFolder, history.number, [](Entry& entry) { entry.recalled = true; });
  const std::string base = history.base;
  // Its first report is the mark when even the index could not keep it.
  const int first = history.recallReports + 1;
  if (report.Open(
          files, ArchiveFolder(dataFolder),
          [&](int k) {
            return FileName({ArchiveFileType::kRecallReport, base, first + k - 1});
          },
          header)) {
    return {};
  }
  return {kReportNotWrittenWhy, report.path()};
}

void BroadcastArchive::MarkNotResumable(Env& files, const std::string& dataFolder, std::uint64_t number,
                                        const ArchiveStatus& why) {
  std::lock_guard<Mutex> lock(mutex_);
  UpdateLocked(files, dataFolder, number, [&](Entry& entry) {
    if (!entry.resumable) return;
    entry.resumable = false;
    entry.notResumable = why;
  });
}

void BroadcastArchive::RecordLeft(Env& files, const std::string& dataFolder, std::uint64_t number, std::size_t left) {
  std::lock_guard<Mutex> lock(mutex_);
  UpdateLocked(files, dataFolder, number, [&](Entry& entry) { entry.left = static_cast<std::int64_t>(left); });
}

void BroadcastArchive::NoteSent(std::uint64_t number, const std::string& target, std::int64_t monotonic) {
  std::lock_guard<Mutex> lock(mutex_);
  sentTimes_[number][target] = monotonic;
  while (sentTimes_.size() > kTimedBroadcasts) sentTimes_.erase(sentTimes_.begin());
}

std::optional<std::int64_t> BroadcastArchive::SentAt(std::uint64_t number, const std::string& target) const {
  std::lock_guard<Mutex> lock(mutex_);
  const auto broadcast = sentTimes_.find(number);
  if (broadcast == sentTimes_.end()) return std::nullopt;
  const auto sent = broadcast->second.find(target);
  if (sent == broadcast->second.end()) return std::nullopt;
  return sent->second;
}

// --- Reading ---------------------------------------------------------------------

BroadcastArchive::Lookup BroadcastArchive::ReadLocked(Env& files, const std::string& dataFolder, const Entry& entry,
                                                      const std::vector<std::string>& names) {
  Lookup lookup;
  const auto broken = [&](std::string_view why, const std::string& path) {
    Lookup b;
    b.found = Lookup::Found::kBroken;
    b.fault = {std::string(why), path};
    b.history.number = entry.number;
    b.history.base = entry.base;
    return b;
  };
  BroadcastHistory& history = lookup.history;
  history.number = entry.number;
  history.base = entry.base;
  history.resumable = entry.resumable;
  history.notResumable = entry.notResumable;
  history.recalled = entry.recalled;
  const std::string jobPath = ArchivePath(dataFolder, {ArchiveFileType::kJob, entry.base});
  const std::optional<std::string> text = files.ReadFile(jobPath);
  ParsedJob parsed = text ? ParseJobText(*text) : ParsedJob{std::nullopt, kJobUnreadable};
  if (!parsed.job) {
    // A broadcast whose job was never written says why in the index.
    if (!entry.resumable && entry.notResumable.path == jobPath) {
      return broken(entry.notResumable.why, entry.notResumable.path);
    }
    return broken(parsed.why, jobPath);
  }
  history.job = std::move(*parsed.job);
  if (history.job.report != FileName({ArchiveFileType::kReport, entry.base})) {
    return broken(kJobReportNameWrong, jobPath);
  }
  std::set<std::string> targetsUtf8;
  for (const std::string& target : history.job.targets) targetsUtf8.insert(Utf8(target));
  const std::string folder = ArchiveFolder(dataFolder);
  history.reportPaths.push_back(folder + "\\" + history.job.report);
  for (const std::string& name : PartsOf(names, entry.base, ArchiveFileType::kResumeReport)) {
    history.reportPaths.push_back(folder + "\\" + name);
  }
  for (const std::string& path : history.reportPaths) {
    if (const char* why = ReadDeliveryReport(files, path, targetsUtf8, history)) return broken(why, path);
  }
  std::map<std::pair<std::string, std::string>, std::string> lastOutcome;
  const std::vector<std::string> recalls = PartsOf(names, entry.base, ArchiveFileType::kRecallReport);
  history.recallReports = static_cast<int>(recalls.size());
  if (!recalls.empty()) history.recalled = true;
  for (const std::string& name : recalls) {
    const std::string path = folder + "\\" + name;
    if (const char* why = ReadRecallReport(files, path, targetsUtf8, lastOutcome)) return broken(why, path);
  }
  for (const auto& [message, outcome] : lastOutcome) {
    if (outcome == RecalledUtf8()) ++history.recalledMessages;
    if (outcome == RecalledUtf8() || outcome == ExpiredUtf8() || outcome == NoMessageIdUtf8()) {
      history.settled.insert(message);
    }
  }
  lookup.found = Lookup::Found::kHistory;
  return lookup;
}

BroadcastArchive::Lookup BroadcastArchive::Last(Env& files, const std::string& dataFolder) {
  std::lock_guard<Mutex> lock(mutex_);
  if (unrecorded_) {
    Lookup lookup;
    lookup.found = Lookup::Found::kBroken;
    lookup.fault = *unrecorded_;
    return lookup;
  }
  const Index index = LoadLocked(files, dataFolder);
  if (!index.fault.ok()) {
    Lookup lookup;
    lookup.found = Lookup::Found::kBroken;
    lookup.fault = index.fault;
    return lookup;
  }
  if (index.entries.empty()) return {};
  return ReadLocked(files, dataFolder, index.entries.back(), files.ListFiles(ArchiveFolder(dataFolder)));
}

BroadcastArchive::ResumeChoice BroadcastArchive::ChooseResume(Env& files, const std::string& dataFolder) {
  ResumeChoice choice;
  choice.lookup = Last(files, dataFolder);
  if (choice.lookup.found != Lookup::Found::kHistory) return choice;
  const BroadcastHistory& last = choice.lookup.history;
  if (last.recalled) {
    choice.lastRecalled = true;
    return choice;
  }
  if (!last.resumable && !last.Unsent().empty()) {
    choice.lookup.found = Lookup::Found::kBroken;
    choice.lookup.fault = last.notResumable;
    return choice;
  }
  std::lock_guard<Mutex> lock(mutex_);
  const Index index = LoadLocked(files, dataFolder);
  const std::vector<std::string> names = files.ListFiles(ArchiveFolder(dataFolder));
  std::optional<Lookup> taken;
  for (auto entry = index.entries.rbegin(); entry != index.entries.rend(); ++entry) {
    if (!entry->resumable || entry->recalled || entry->left == 0) continue;
    Lookup lookup = ReadLocked(files, dataFolder, *entry, names);
    // An older broadcast that cannot be read is passed over: only the last
    // one decides a refusal.
    if (lookup.found != Lookup::Found::kHistory || lookup.history.recalled || lookup.history.Unsent().empty()) {
      continue;
    }
    if (!taken) {
      taken = std::move(lookup);
    } else {
      ++choice.othersLeft;
    }
  }
  if (!taken) {
    choice.lookup = {};
    choice.allSent = true;
    return choice;
  }
  choice.lookup = std::move(*taken);
  return choice;
}

std::vector<std::pair<std::uint64_t, BroadcastArchive::Lookup>> BroadcastArchive::Recent(Env& files,
                                                                                         const std::string& dataFolder,
                                                                                         std::size_t count) {
  std::lock_guard<Mutex> lock(mutex_);
  std::vector<std::pair<std::uint64_t, Lookup>> recent;
  const Index index = LoadLocked(files, dataFolder);
  const std::vector<std::string> names = files.ListFiles(ArchiveFolder(dataFolder));
  for (auto entry = index.entries.rbegin(); entry != index.entries.rend() && recent.size() < count; ++entry) {
    recent.emplace_back(entry->number, ReadLocked(files, dataFolder, *entry, names));
  }
  return recent;
}

}  // namespace tovrel
