// The schedule file: every schedule, kept in the data folder as
// kScheduleFile, written whole (temporary file and rename) at every change
// and read at Enable.
//
// A JSON object in UTF-8, one schedule to a line, for a person to read:
//   {
//     "version": 1,
//     "nextNumber": 4,
//     "schedules": [
//       {"number": 3, "daily": true, "next": "2027-01-06 09:00:00", "chat": "g1", "oneToOne": false,
//        "command": "发群聊周末活动::今晚八点开始::…"}
//     ]
//   }
// "next" is the schedule's next time in local time (FullTimeText); "chat" and
// "oneToOne" where it was scheduled. ParseScheduleText takes nothing on trust:
// anything but exactly this shape (numbers positive, given once and below
// nextNumber, at most kMaxSchedules, a command of a known kind) is no file,
// with the reason.
//
// Thread-safe: pure functions; ReadScheduleFile and WriteScheduleFile use
// the files of `env`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/timed/schedule_list.h"
#include "platform/env.h"

namespace tovrel {

inline constexpr const char* kScheduleFile = "定时群发.json";

// The file's text (UTF-8).
std::string ScheduleText(const ScheduleBook& book);

struct ParsedSchedules {
  std::optional<ScheduleBook> book;
  std::string why;  // GBK, for the operator; empty when book is there
};
ParsedSchedules ParseScheduleText(std::string_view utf8);

// The file at `path`: a missing file is an empty book.
ParsedSchedules ReadScheduleFile(Env& env, const std::string& path);
bool WriteScheduleFile(Env& env, const std::string& path, const ScheduleBook& book);

}  // namespace tovrel
