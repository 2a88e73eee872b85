// The delivery reports in the data folder's 群发记录, found by their names
// (delivery_report.h): the newest one, and what it says of its broadcast.
//
// A plain delivery report is named YYYYMMDD-HHMMSS-<word>.csv or
// YYYYMMDD-HHMMSS-<word>-<k>.csv (k from 2), <word> a broadcast's command
// word. Everything else in the folder is none: the other files kept beside a
// report (its job, the reports of its resumes and of its recall, whose names
// go on after the report's own) and whatever else is put there. The newest
// is the one with the latest start, and of those the highest k; two kinds
// started in the same second are told apart by their names' bytes, so the
// choice is always the same.
//
// Thread-safe: pure functions, and the files are read through the Env given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/kind.h"
#include "platform/clock.h"

namespace tovrel {

class Env;

// The newest plain report among file names; nothing when there is none.
std::optional<std::string> NewestReportName(const std::vector<std::string>& fileNames);

// The full path of the newest report in the data folder; nothing when there
// is none (or no data folder yet).
std::optional<std::string> NewestReportPath(Env& files, const std::string& dataFolder);

// What a report says of its broadcast: one row per target that has finished
// (every target, once the broadcast has ended), by result.
struct ReportSummary {
  ReportName name;
  std::size_t targets = 0;
  std::size_t sent = 0;
  std::size_t givenUp = 0;
  std::size_t stopped = 0;
  std::size_t failed = 0;
};

// The newest report's summary, read from the file: nothing when there is no
// report; `readable` false when there is one that cannot be read as a report
// (its path is in `path` either way). A broadcast that was resumed
// (job_history.h) is summed over its job: sent of all its targets by every
// report of it, and what is left given up, stopped or failed by its last
// resume's report, whose path is then `path`.
struct LastReport {
  std::string path;
  bool readable = false;
  ReportSummary summary;
};
std::optional<LastReport> ReadLastReport(Env& files, const std::string& dataFolder);

// The line that tells it: "上次群发：发群聊 01-02 20:05，已发送9998/10000，放弃2"
// (operator_texts.h), or that there is none, or that it cannot be read.
std::string LastBroadcastText(const std::optional<LastReport>& last);

}  // namespace tovrel
