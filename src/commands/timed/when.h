// The <when> of "定时群发 <when> <command>", in the machine's local time:
//   HH:MM, HH:MM:SS               today, or tomorrow when that time of day has passed
//   YYYY-MM-DD HH:MM[:SS]         that moment, which must be to come
//   每天 HH:MM[:SS]                every day at that time, from its next coming
// Full-width digits, colons, hyphens and spaces count as their ASCII forms,
// and runs of spaces as one. The hour is 0..23 (one or two digits), minutes
// and seconds two digits 0..59; a date must exist. A moment more than
// kFarthestScheduleDays ahead is refused.
//
// Thread-safe: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/timed/local_time.h"

namespace tovrel {

inline constexpr int kFarthestScheduleDays = 365;

struct When {
  bool daily = false;
  CalendarSeconds first = 0;  // the first time it comes
  bool tomorrow = false;      // a time of day already past today
};

struct ParsedWhen {
  std::optional<When> when;
  std::string refusal;  // GBK, for the master; empty when `when` is there
  std::string command;  // the text after the <when>, leading spaces removed
};

// `text` is what follows the command word; `now` the local time.
ParsedWhen ParseWhen(std::string_view text, CalendarSeconds now);

}  // namespace tovrel
