// Wall-clock times of the schedules as one number: seconds since
// 1970-01-01 00:00:00 of the local calendar, read as if there were no time
// zones (no daylight-saving shifts: a day is always 86,400 of them). A jump of
// the machine's clock moves LocalNow's answer, not this arithmetic.
//
// Thread-safe: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tovrel {

using CalendarSeconds = std::int64_t;

inline constexpr CalendarSeconds kSecondsPerDay = 86400;

// The days of a month (28..31), by the Gregorian rule.
int DaysInMonth(int year, int month);

// The seconds of a date and time. REQUIRES: a valid date and time.
CalendarSeconds ToLocalSeconds(int year, int month, int day, int hour, int minute, int second);
// The seconds of a LocalNow answer, its milliseconds dropped.
CalendarSeconds ToLocalSeconds(const LocalDateTime& time);
LocalDateTime FromLocalSeconds(CalendarSeconds seconds);

// "2027-01-06 09:00:00", as the schedule file keeps times.
std::string FullTimeText(CalendarSeconds seconds);
// FullTimeText's form read back; nothing when it is not exactly that form
// of a valid time.
std::optional<CalendarSeconds> ParseFullTimeText(std::string_view text);
// "01-06 09:00", with ":SS" when the seconds are not zero: how the chat shows it.
std::string ShortTimeText(CalendarSeconds seconds);

}  // namespace tovrel
