// The newest job in the data folder's 群发记录 and everything its reports
// say so far: what "继续群发" and "撤回群发" work from.
//
// The newest job is the one whose base name (delivery_report.h) starts
// latest: by the start time in the name, then by its -2, -3 ... A job's
// reports are its first delivery report (the one the job names, which must
// be <base>.csv) and the reports of its resumes, <base>-继续1.csv,
// -继续2.csv ..., in that order.
//
// Nothing is taken on trust: a job that cannot be read or is no job
// (job_file.h), a report that cannot be read, has another header, a row of
// another shape, a result that is none of the four, a target that is not in
// the job, or a sent row without its time: the whole history is refused
// with the reason and the file's path, so that no target is guessed.
//
// Thread-safe: reads files only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/broadcast/job_file.h"
#include "platform/clock.h"

namespace tovrel {

class Env;

// A message the broadcast or a resume of it sent: a row 已发送.
struct SentMessage {
  std::string target;  // GBK
  std::string id;      // GBK; empty when the reply carried none
  LocalDateTime sentAt;
};

struct JobHistory {
  std::string base;
  std::string jobPath;
  JobFile job;
  std::vector<std::string> reportPaths;  // the first report, then the resumes'
  std::vector<SentMessage> sent;         // every 已发送 row, in the reports' order
};

struct JobLookup {
  enum class Found { kNone, kJob, kBroken };
  Found found = Found::kNone;
  JobHistory history;  // kJob
  std::string why;     // kBroken: what is wrong (GBK)
  std::string path;    // kBroken: the file
};

JobLookup NewestJob(Env& files, const std::string& dataFolder);

// The job's targets that have no 已发送 row, in the job's order.
TargetList UnsentTargets(const JobHistory& history);

}  // namespace tovrel
