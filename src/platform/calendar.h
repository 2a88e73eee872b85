// Calendar arithmetic on local dates (the proleptic Gregorian calendar, no
// time zone: both sides of a comparison are local times).
//
// Thread-safe: pure functions.
#pragma once

#include <cstdint>

namespace tovrel {

// Days from 1970-01-01 to the date, and the date of such a day count.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

}  // namespace tovrel
