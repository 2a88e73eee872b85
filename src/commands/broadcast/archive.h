// BroadcastArchive: the one owner of 群发记录, the archive of broadcasts.
//
// Every broadcast gets a number that only grows, across restarts and
// whatever the clock does; "the last broadcast" is the one with the highest
// number, for every caller. The numbers live in the archive's index
// (kArchiveIndexName), written whole (temporary file and rename) before a
// broadcast's job, so that a broadcast whose job could not be written is
// still known as the last. The index also records each broadcast's state:
//   - whether "继续群发" may finish it: not when a row of one of its reports
//     could not be written, nor when its job or a resume's report could not
//     be written (the why and the path are kept);
//   - whether "撤回群发" ran on it (a recall report of it says so too);
//   - how many of its targets were left without 已发送 when its last run
//     ended (-1: not known, as after a crash), so that finished broadcasts
//     are passed over without reading their reports.
// The index keeps the newest kIndexKeeps broadcasts; older ones are out of
// the commands' reach. A folder without an index (written by version 1.2,
// or the index deleted) is numbered once, in the order of its jobs' names,
// the first time it is read. When even the index cannot be written, the
// archive remembers in memory that the newest broadcast is unrecorded, and
// "继续群发" and "撤回群发" refuse with the reason instead of taking an
// older one.
//
// A broadcast's history (ReadHistory) is its job, its reports (its own, then
// its resumes' in order) and its recall reports, every row checked: a report
// that does not hold together refuses the whole history with the reason and
// the path, so that no target is guessed.
//
// Within one load of the plug-in the archive also keeps when each message
// of the recent broadcasts was sent, on the monotonic clock (SentAt), which
// a recall measures a message's age by; across a restart it falls back on
// the report's local time.
//
// Thread-safe: every member may be called from any thread; the index is read
// and written under one lock, histories are read outside it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/ending.h"
#include "commands/broadcast/job_file.h"
#include "platform/clock.h"
#include "platform/locks.h"

namespace tovrel {

class Env;

inline constexpr std::size_t kIndexKeeps = 100;

// What went wrong, and with which file; empty when nothing did.
struct ArchiveStatus {
  std::string why;  // GBK, for the operator
  std::string path;
  bool ok() const { return why.empty(); }
};

// A message that a broadcast or a resume of it sent: a row 已发送.
struct SentMessage {
  std::string target;  // GBK
  std::string id;      // GBK; empty when the reply carried none
  LocalDateTime sentAt;
};

struct BroadcastHistory {
  std::uint64_t number = 0;
  std::string base;
  JobFile job;
  bool resumable = true;
  ArchiveStatus notResumable;  // why not, when not
  bool recalled = false;
  std::vector<std::string> reportPaths;  // its report, then its resumes'
  int recallReports = 0;
  // Each target's last result over all its reports; none for a target
  // without a row.
  std::map<std::string, TargetResult> lastResults;
  std::vector<SentMessage> sent;  // every 已发送 row, in the reports' order
  // The messages whose last recall settled them (已撤回, 已超时, 无消息ID),
  // by target and ID, and how many were taken back.
  std::set<std::pair<std::string, std::string>> settled;
  std::size_t recalledMessages = 0;

  // The job's targets without 已发送, in the job's order; for a kind that
  // leaves out the 排除群 list's groups, without those in `excluded`.
  TargetList Unsent() const;
  TargetList UnsentBut(const std::set<std::string>& excluded) const;
  std::size_t Count(TargetResult result) const;
};

// The state a broadcast is in, as 群发记录 and the window tell it.
enum class BroadcastState { kResumable, kDone, kRecalled, kNotResumable };
BroadcastState StateOf(const BroadcastHistory& history);

class BroadcastArchive {
 public:
  BroadcastArchive() = default;
  BroadcastArchive(const BroadcastArchive&) = delete;
  BroadcastArchive& operator=(const BroadcastArchive&) = delete;

  // --- Recording ----------------------------------------------------------
  // A new broadcast: opens its report (the first free base name of its
  // start), numbers it in the index, then writes its job. `job` holds its
  // kind, mode, template ID, text, fields and targets. The status says why
  // it cannot be resumed, when it cannot.
  struct Started {
    std::uint64_t number = 0;
    std::string base;
    ArchiveStatus status;
  };
  Started StartBroadcast(Env& files, const std::string& dataFolder, JobFile job, const LocalDateTime& now,
                         DeliveryReport& report);
  // A resume's report, <base>-继续k.csv; not ok when it cannot be created.
  ArchiveStatus StartResume(Env& files, const std::string& dataFolder, const BroadcastHistory& history,
                            DeliveryReport& report);
  // A recall: marks the broadcast recalled, then opens its report
  // <base>-撤回[-k].csv with the given header.
  ArchiveStatus StartRecall(Env& files, const std::string& dataFolder, const BroadcastHistory& history,
                            CsvReport& report, const std::vector<std::string>& header);
  // The broadcast cannot be resumed (a row was lost), and why.
  void MarkNotResumable(Env& files, const std::string& dataFolder, std::uint64_t number, const ArchiveStatus& why);
  // Its last run has ended with `left` targets without 已发送.
  void RecordLeft(Env& files, const std::string& dataFolder, std::uint64_t number, std::size_t left);
  // A message of broadcast `number` was sent to `target` now (monotonic
  // microseconds), and when, if this load sent it.
  void NoteSent(std::uint64_t number, const std::string& target, std::int64_t monotonic);
  std::optional<std::int64_t> SentAt(std::uint64_t number, const std::string& target) const;

  // --- Reading ------------------------------------------------------------
  struct Lookup {
    enum class Found { kNone, kHistory, kBroken };
    Found found = Found::kNone;
    BroadcastHistory history;  // kHistory
    ArchiveStatus fault;       // kBroken
  };
  // The last broadcast and its history.
  Lookup Last(Env& files, const std::string& dataFolder);
  // What "继续群发" takes: the newest broadcast that is unfinished (may be
  // resumed, was not recalled, has targets without 已发送). Broken when the
  // last broadcast cannot be read, or cannot be resumed; `lastRecalled` when
  // the last was recalled; kNone when nothing is unfinished. `othersLeft`:
  // how many more are unfinished after the one taken.
  struct ResumeChoice {
    Lookup lookup;
    bool lastRecalled = false;
    bool allSent = false;  // kNone although there are broadcasts
    std::size_t othersLeft = 0;
  };
  // A broadcast whose only unsent targets are groups of `excluded` (the
  // 排除群 list now) is finished for it.
  ResumeChoice ChooseResume(Env& files, const std::string& dataFolder, const std::set<std::string>& excluded);
  // The newest `count` broadcasts' histories, newest first; a broadcast
  // whose history is broken is there with found kBroken and its number.
  std::vector<std::pair<std::uint64_t, Lookup>> Recent(Env& files, const std::string& dataFolder, std::size_t count);

 private:
  struct Entry {
    std::uint64_t number = 0;
    std::string base;
    bool resumable = true;
    ArchiveStatus notResumable;
    bool recalled = false;
    std::int64_t left = -1;
  };
  struct Index {
    std::uint64_t last = 0;
    std::vector<Entry> entries;  // oldest first
    ArchiveStatus fault;         // the index cannot be read
  };
  // REQUIRES: mutex_ held.
  Index LoadLocked(Env& files, const std::string& dataFolder);
  bool SaveLocked(Env& files, const std::string& dataFolder, Index& index);
  // The index, or the fault of the unrecorded last broadcast.
  Index Snapshot(Env& files, const std::string& dataFolder);
  // One entry's history, from its files (no lock needed).
  static Lookup ReadHistory(Env& files, const std::string& dataFolder, const Entry& entry,
                            const std::vector<std::string>& names);
  template <typename Change>
  void UpdateLocked(Env& files, const std::string& dataFolder, std::uint64_t number, Change change);

  mutable Mutex mutex_;
  // The newest broadcast could not be numbered in the index: why, and the
  // number it had in memory.
  std::optional<ArchiveStatus> unrecorded_;
  // When the messages of the recent broadcasts were sent in this load.
  mutable Mutex timesMutex_;
  std::map<std::uint64_t, std::map<std::string, std::int64_t>> sentTimes_;
};

}  // namespace tovrel
