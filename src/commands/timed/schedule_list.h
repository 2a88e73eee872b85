// The schedules of broadcasts and the rules of their times, on given local
// times (local_time.h), so that every rule is a pure function:
//   - A schedule's time has come when the local time has reached it.
//   - Up to kOnTimeSeconds after it, a running plug-in starts it as on time;
//     at Enable (the plug-in was not running) any lateness is told. A start
//     later than that says by how many minutes (rounded up).
//   - Found kLateLimitSeconds or more after its time (the plug-in was not
//     running, or the clock jumped over it), it is missed.
//   - While a broadcast of its kind is under way it waits, at most
//     kBusyLimitSeconds after its time; then it is missed.
//   - A started or missed daily schedule moves to its next day, a one-off one
//     goes. A daily schedule found past more than one of its days is judged
//     by the latest of them, the earlier ones are passed over.
// A daily schedule's next time is its last day's plus one day, never now's:
// a clock set back after it ran does not bring that day's time again.
//
// Thread-safe: plain values and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/reply_to.h"
#include "commands/timed/local_time.h"

namespace tovrel {

inline constexpr std::size_t kMaxSchedules = 50;
inline constexpr CalendarSeconds kOnTimeSeconds = 60;
inline constexpr CalendarSeconds kLateLimitSeconds = 10 * 60;
inline constexpr CalendarSeconds kBusyLimitSeconds = 30 * 60;

struct Schedule {
  int number = 0;
  bool daily = false;
  CalendarSeconds next = 0;  // its next time
  std::string command;       // the whole broadcast command ("发群聊标题::…"), GBK
  ReplyTo origin;            // where it was scheduled; its answers go there
  bool waiting = false;      // waits for a broadcast of its kind (not kept in the file)
};

// Every schedule, and the number the next one gets (numbers only grow).
struct ScheduleBook {
  int nextNumber = 1;
  std::vector<Schedule> schedules;
};

enum class Verdict {
  kNotYet,  // its time has not come
  kStart,   // start it now
  kWait,    // wait for the broadcast of its kind under way
  kMissed,  // too late
};

struct Judgement {
  Verdict verdict = Verdict::kNotYet;
  std::int64_t lateMinutes = 0;  // for kStart: 0 on time
  bool busy = false;             // for kMissed: it waited for its kind
};

// What `schedule` does at `now`; `atEnable`: the first look after the
// plug-in was not running; `busy`: a broadcast of its kind is under way.
Judgement Judge(const Schedule& schedule, CalendarSeconds now, bool atEnable, bool busy);

// A daily schedule past more than one of its days moves to the latest day
// not after `now`.
void CatchUp(Schedule& schedule, CalendarSeconds now);

// After a start or a miss: a daily schedule moves to its first day after
// `now`; false for a one-off schedule, which goes.
bool MoveOn(Schedule& schedule, CalendarSeconds now);

// The schedules soonest first (by number among equal times).
std::vector<Schedule> SoonestFirst(std::vector<Schedule> schedules);

// The milliseconds from `nowMs` (local milliseconds) until the next moment a
// schedule needs a look: its time, or for one that waits its recheck (at most
// `longestMs` on) and the end of its wait; at most `longestMs`.
std::uint32_t MillisecondsToNextLook(const std::vector<Schedule>& schedules, std::int64_t nowMs,
                                     std::uint32_t longestMs);

}  // namespace tovrel
