#include "commands/timed/when.h"

#include <cstddef>

#include "commands/operator_texts.h"

namespace tovrel {
namespace {

constexpr std::string_view kDaily = "每天";

// The ASCII form of the character at `at` when it may belong to a <when>
// (a digit, ':', '-' or a space, in either width), and its length in bytes;
// 0 when it may not.
char WhenCharacter(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const char c = text[at];
  length = 1;
  if ((c >= '0' && c <= '9') || c == ':' || c == '-') return c;
  if (c == ' ' || c == '\t') return ' ';
  if (at + 1 >= text.size()) return 0;
  length = 2;
  // GBK's full-width forms: A3B0..A3B9 digits, A3BA colon, A3AD hyphen, A1A1 space.
  if (byte(at) == 0xA3 && byte(at + 1) >= 0xB0 && byte(at + 1) <= 0xB9)
    return static_cast<char>('0' + byte(at + 1) - 0xB0);
  if (byte(at) == 0xA3 && byte(at + 1) == 0xBA) return ':';
  if (byte(at) == 0xA3 && byte(at + 1) == 0xAD) return '-';
  if (byte(at) == 0xA1 && byte(at + 1) == 0xA1) return ' ';
  return 0;
}

// Reads up to `most` digits (at least one); false when there is none.
bool Number(std::string_view text, std::size_t& at, std::size_t most, int& value, std::size_t& digits) {
  value = 0;
  digits = 0;
  while (at < text.size() && digits < most && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  return digits > 0;
}

struct Clock {
  int hour = 0, minute = 0, second = 0;
};

// "H:MM" or "H:MM:SS" from `at` to the end; false when the form is not that.
bool ReadClock(std::string_view text, std::size_t at, Clock& clock) {
  std::size_t digits = 0;
  if (!Number(text, at, 2, clock.hour, digits)) return false;
  if (at >= text.size() || text[at] != ':') return false;
  ++at;
  if (!Number(text, at, 2, clock.minute, digits) || digits != 2) return false;
  clock.second = 0;
  if (at < text.size()) {
    if (text[at] != ':') return false;
    ++at;
    if (!Number(text, at, 2, clock.second, digits) || digits != 2) return false;
  }
  return at == text.size();
}

bool ClockExists(const Clock& clock) { return clock.hour <= 23 && clock.minute <= 59 && clock.second <= 59; }

ParsedWhen Refused(std::string refusal) { return ParsedWhen{std::nullopt, std::move(refusal), {}}; }

}  // namespace

ParsedWhen ParseWhen(std::string_view text, CalendarSeconds now) {
  // The <when> is the longest start of the text made of its characters (and
  // "每天" first); what follows is the command.
  std::size_t at = 0;
  // The characters of a time from `at` on, as their ASCII forms.
  const auto readTime = [&] {
    std::string read;
    while (at < text.size()) {
      std::size_t length = 0;
      const char c = WhenCharacter(text, at, length);
      if (c == 0) break;
      read += c;
      at += length;
    }
    return read;
  };
  std::string when = readTime();
  bool daily = false;
  if (when.find_first_not_of(' ') == std::string::npos && text.substr(at, kDaily.size()) == kDaily) {
    daily = true;
    at += kDaily.size();
    when = readTime();
  }
  // Spaces collapsed and trimmed.
  std::string form;
  for (const char c : when) {
    if (c == ' ' && (form.empty() || form.back() == ' ')) continue;
    form += c;
  }
  while (!form.empty() && form.back() == ' ') form.pop_back();
  const std::string command(text.substr(at));
  const std::string shown = daily ? std::string(kDaily) + " " + form : form;
  if (form.empty()) return Refused(ScheduleUsageReply());

  const std::size_t space = form.find(' ');
  const bool dated = space != std::string::npos;
  Clock clock;
  if (!ReadClock(form, dated ? space + 1 : 0, clock)) return Refused(ScheduleTimeUnreadableReply(shown));
  int year = 0, month = 0, day = 0;
  if (dated) {
    if (daily) return Refused(ScheduleTimeUnreadableReply(shown));
    std::size_t p = 0, digits = 0;
    const std::string date = form.substr(0, space);
    if (!Number(date, p, 4, year, digits) || digits != 4 || p >= date.size() || date[p++] != '-' ||
        !Number(date, p, 2, month, digits) || p >= date.size() || date[p++] != '-' ||
        !Number(date, p, 2, day, digits) || p != date.size()) {
      return Refused(ScheduleTimeUnreadableReply(shown));
    }
  }
  if (!ClockExists(clock)) return Refused(ScheduleTimeNonexistentReply(shown));
  if (dated && (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))) {
    return Refused(ScheduleDateNonexistentReply(form.substr(0, space)));
  }
  if (command.empty()) return Refused(ScheduleNoBroadcastReply());

  When result;
  result.daily = daily;
  if (dated) {
    result.first = ToLocalSeconds(year, month, day, clock.hour, clock.minute, clock.second);
    if (result.first <= now) return Refused(ScheduleTimePastReply(shown));
  } else {
    const LocalDateTime today = FromLocalSeconds(now);
    result.first = ToLocalSeconds(today.year, today.month, today.day, clock.hour, clock.minute, clock.second);
    if (result.first <= now) {
      result.first += kSecondsPerDay;
      result.tomorrow = true;
    }
  }
  if (result.first - now > CalendarSeconds{kFarthestScheduleDays} * kSecondsPerDay) {
    return Refused(ScheduleTooFarReply(shown, kFarthestScheduleDays));
  }
  return ParsedWhen{result, {}, command};
}

}  // namespace tovrel
