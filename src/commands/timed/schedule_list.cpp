#include "commands/timed/schedule_list.h"

#include <algorithm>

namespace tovrel {

Judgement Judge(const Schedule& schedule, CalendarSeconds now, bool atEnable, bool busy) {
  const CalendarSeconds lateness = now - schedule.next;
  if (lateness < 0) return {};
  if (!schedule.waiting && lateness >= kLateLimitSeconds) return {Verdict::kMissed, 0, false};
  if (busy) {
    if (lateness >= kBusyLimitSeconds) return {Verdict::kMissed, 0, true};
    return {Verdict::kWait, 0, false};
  }
  const bool late = atEnable ? lateness > 0 : lateness >= kOnTimeSeconds;
  return {Verdict::kStart, late ? (lateness + 59) / 60 : 0, false};
}

void CatchUp(Schedule& schedule, CalendarSeconds now) {
  if (!schedule.daily || schedule.next > now) return;
  schedule.next += (now - schedule.next) / kSecondsPerDay * kSecondsPerDay;
}

bool MoveOn(Schedule& schedule, CalendarSeconds now) {
  schedule.waiting = false;
  if (!schedule.daily) return false;
  schedule.next += kSecondsPerDay;
  if (schedule.next <= now) schedule.next += ((now - schedule.next) / kSecondsPerDay + 1) * kSecondsPerDay;
  return true;
}

std::vector<Schedule> SoonestFirst(std::vector<Schedule> schedules) {
  std::stable_sort(schedules.begin(), schedules.end(), [](const Schedule& a, const Schedule& b) {
    return a.next != b.next ? a.next < b.next : a.number < b.number;
  });
  return schedules;
}

std::uint32_t MillisecondsToNextLook(const std::vector<Schedule>& schedules, std::int64_t nowMs,
                                     std::uint32_t longestMs) {
  std::int64_t wait = longestMs;
  for (const Schedule& schedule : schedules) {
    const std::int64_t until =
        schedule.waiting ? (schedule.next + kBusyLimitSeconds) * 1000 - nowMs : schedule.next * 1000 - nowMs;
    wait = std::min(wait, std::max<std::int64_t>(until, 0));
  }
  return static_cast<std::uint32_t>(wait);
}

}  // namespace tovrel
