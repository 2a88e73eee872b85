#include "commands/timed/schedule_file.h"

#include <set>

#include "commands/broadcast/command_start.h"
#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "json/json_document.h"
#include "platform/codepage.h"
#include "scriptjson/json_check.h"

namespace tovrel {
namespace {

constexpr int kVersion = 1;

std::string Quoted(std::string_view gbk) { return "\"" + EscapeJsonText(gbk) + "\""; }

bool Is(const JsonDocument& doc, std::string_view path, JsonKind kind) {
  return doc.KindOf(path) == static_cast<int>(kind);
}

}  // namespace

std::string ScheduleText(const ScheduleBook& book) {
  std::string text = "{\r\n";
  text += "  \"version\": " + std::to_string(kVersion) + ",\r\n";
  text += "  \"nextNumber\": " + std::to_string(book.nextNumber) + ",\r\n";
  text += "  \"schedules\": [";
  bool first = true;
  for (const Schedule& schedule : book.schedules) {
    text += first ? "\r\n    " : ",\r\n    ";
    first = false;
    text += "{\"number\": " + std::to_string(schedule.number) + ", \"daily\": " + (schedule.daily ? "true" : "false") +
            ", \"next\": " + Quoted(FullTimeText(schedule.next)) + ", \"chat\": " + Quoted(schedule.origin.chat) +
            ", \"oneToOne\": " + (schedule.origin.oneToOne ? "true" : "false") +
            ", \"command\": " + Quoted(schedule.command) + "}";
  }
  text += "\r\n  ]\r\n}\r\n";
  return WideToUtf8(GbkToWide(text));
}

ParsedSchedules ParseScheduleText(std::string_view utf8) {
  const auto none = [](const char* why) { return ParsedSchedules{std::nullopt, why}; };
  const std::optional<std::u16string> wide = Utf8ToWide(utf8);
  if (!wide) return none(kScheduleFileNotUtf8);
  if (!detail::CheckJsonText(*wide).ok) return none(kScheduleFileNotJson);
  JsonDocument doc;
  if (!doc.ParseWide(*wide, true) || !Is(doc, "", JsonKind::Object)) return none(kScheduleFileWrongShape);
  if (!Is(doc, "version", JsonKind::Integer) || doc.GetInteger("version") != kVersion) {
    return none(kScheduleFileUnknownVersion);
  }
  if (!Is(doc, "nextNumber", JsonKind::Integer) || !Is(doc, "schedules", JsonKind::Array)) {
    return none(kScheduleFileWrongShape);
  }
  ScheduleBook book;
  const std::int64_t nextNumber = doc.GetInteger("nextNumber");
  if (nextNumber < 1 || nextNumber > 1000000000) return none(kScheduleFileWrongShape);
  book.nextNumber = static_cast<int>(nextNumber);
  const JsonDocument list = doc.GetMember("", "schedules");
  const int count = list.Count("");
  if (count < 0 || static_cast<std::size_t>(count) > kMaxSchedules) return none(kScheduleFileWrongShape);
  std::set<int> numbers;
  for (int i = 0; i < count; ++i) {
    const std::string at = "[" + std::to_string(i) + "]";
    if (!Is(list, at, JsonKind::Object) || !Is(list, at + ".number", JsonKind::Integer) ||
        !Is(list, at + ".daily", JsonKind::Boolean) || !Is(list, at + ".next", JsonKind::String) ||
        !Is(list, at + ".chat", JsonKind::String) || !Is(list, at + ".oneToOne", JsonKind::Boolean) ||
        !Is(list, at + ".command", JsonKind::String)) {
      return none(kScheduleFileWrongShape);
    }
    Schedule schedule;
    const std::int64_t number = list.GetInteger(at + ".number");
    if (number < 1 || number >= book.nextNumber || !numbers.insert(static_cast<int>(number)).second) {
      return none(kScheduleFileWrongShape);
    }
    schedule.number = static_cast<int>(number);
    schedule.daily = list.GetBoolean(at + ".daily");
    const std::optional<CalendarSeconds> next = ParseFullTimeText(list.GetString(at + ".next"));
    if (!next) return none(kScheduleFileWrongShape);
    schedule.next = *next;
    schedule.origin.chat = list.GetString(at + ".chat");
    schedule.origin.oneToOne = list.GetBoolean(at + ".oneToOne");
    schedule.command = list.GetString(at + ".command");
    if (schedule.origin.chat.empty() || BroadcastKindWord(schedule.command) == nullptr) {
      return none(kScheduleFileWrongShape);
    }
    book.schedules.push_back(std::move(schedule));
  }
  return ParsedSchedules{std::move(book), {}};
}

ParsedSchedules ReadScheduleFile(Env& env, const std::string& path) {
  const std::optional<std::string> text = env.ReadFile(path);
  if (!text) {
    // ReadFile cannot tell a missing file from one it cannot read: the folder's
    // listing can.
    const std::size_t slash = path.find_last_of("\\/");
    const std::string folder = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1);
    for (const std::string& file : env.ListFiles(folder)) {
      if (file == name) return ParsedSchedules{std::nullopt, kScheduleFileUnreadable};
    }
    return ParsedSchedules{ScheduleBook{}, {}};
  }
  return ParseScheduleText(*text);
}

bool WriteScheduleFile(Env& env, const std::string& path, const ScheduleBook& book) {
  return env.WriteFileAtomically(path, ScheduleText(book));
}

}  // namespace tovrel
