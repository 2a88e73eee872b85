#include "commands/timed/timed_commands.h"

#include <optional>

#include "commands/broadcast/command_start.h"
#include "commands/command_words.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "commands/template/fields.h"
#include "commands/text_rules.h"
#include "commands/timed/schedule_store.h"
#include "platform/env.h"

namespace tovrel {
namespace {

// How much of a title "定时列表" shows, in characters.
constexpr std::size_t kListedTitleCharacters = 20;

std::string TitleOf(std::string_view command) {
  const char* word = BroadcastKindWord(command);
  const std::optional<BroadcastFields> fields = word ? ParseBroadcastFields(command, word) : std::nullopt;
  if (!fields) return {};
  const std::string& title = fields->title;
  std::size_t end = 0;
  std::size_t characters = 0;
  while (end < title.size() && characters < kListedTitleCharacters) {
    end += GbkCharacterLength(title, end);
    ++characters;
  }
  return end < title.size() ? title.substr(0, end) + "…" : title;
}

// The answer of a store that cannot take the change; empty when it can.
std::string RefusalText(CommandContext& context, ScheduleStore::Refusal refusal) {
  ScheduleStore& store = context.Schedules();
  switch (refusal) {
    case ScheduleStore::Refusal::kNone: return {};
    case ScheduleStore::Refusal::kNotLoaded: return kSchedulesNotLoadedReply;
    case ScheduleStore::Refusal::kFileRefused: return ScheduleFileRefusedReply(store.FilePath(), store.RefusedWhy());
    case ScheduleStore::Refusal::kFull: return SchedulesFullReply(kMaxSchedules);
    case ScheduleStore::Refusal::kNotSaved: return ScheduleNotSavedReply(store.FilePath());
  }
  return {};
}

std::string ScheduleAnswer(CommandContext& context, std::string_view text, const ReplyTo& origin) {
  const CalendarSeconds now = ToLocalSeconds(context.System().LocalNow());
  const ParsedWhen parsed = ParseWhen(text.substr(std::string_view(kScheduleBroadcastWord).size()), now);
  if (!parsed.when) return parsed.refusal;
  const char* kind = BroadcastKindWord(parsed.command);
  if (kind == nullptr) return ScheduleNoBroadcastReply();
  if (std::optional<std::string> refusal = BroadcastCommandRefusal(context, parsed.command)) return *refusal;
  const ScheduleStore::Added added = context.Schedules().Add(*parsed.when, parsed.command, origin);
  if (added.refusal != ScheduleStore::Refusal::kNone) return RefusalText(context, added.refusal);
  return ScheduleAddedReply(added.number, ShortTimeText(parsed.when->first), kind, parsed.when->daily,
                            parsed.when->tomorrow);
}

std::string ListAnswer(CommandContext& context) {
  const ScheduleStore::Listing listing = context.Schedules().List();
  if (listing.refusal != ScheduleStore::Refusal::kNone) return RefusalText(context, listing.refusal);
  if (listing.schedules.empty()) return kNoSchedulesReply;
  std::string text;
  for (const Schedule& schedule : listing.schedules) {
    if (!text.empty()) text += "\r\n";
    const char* kind = BroadcastKindWord(schedule.command);
    text += ScheduleListLine(schedule.number, ShortTimeText(schedule.next), kind ? kind : "", TitleOf(schedule.command),
                             schedule.daily);
  }
  return text;
}

std::string CancelAnswer(CommandContext& context, std::string_view text) {
  std::string number = RemoveSpaces(text.substr(std::string_view(kCancelScheduleWord).size()));
  if (!number.empty() && number.front() == '#') number.erase(0, 1);
  const bool digits =
      !number.empty() && number.size() <= 9 && number.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) return kCancelScheduleUsageReply;
  const int n = std::stoi(number);
  bool found = false;
  const ScheduleStore::Refusal refusal = context.Schedules().Cancel(n, found);
  if (refusal != ScheduleStore::Refusal::kNone) return RefusalText(context, refusal);
  return found ? ScheduleCancelledReply(n) : NoSuchScheduleReply(n);
}

}  // namespace

void RunScheduleBroadcast(CommandContext& context, const GroupMessage& message) {
  const ReplyTo origin = ReplyInGroup(message);
  Reply(context, origin, ScheduleAnswer(context, message.text, origin));
}

void RunScheduleBroadcast(CommandContext& context, const FriendMessage& message) {
  const ReplyTo origin = ReplyPrivately(message);
  Reply(context, origin, ScheduleAnswer(context, message.text, origin));
}

void RunListSchedules(CommandContext& context, const GroupMessage& message) {
  Reply(context, ReplyInGroup(message), ListAnswer(context));
}

void RunListSchedules(CommandContext& context, const FriendMessage& message) {
  Reply(context, ReplyPrivately(message), ListAnswer(context));
}

void RunCancelSchedule(CommandContext& context, const GroupMessage& message) {
  Reply(context, ReplyInGroup(message), CancelAnswer(context, message.text));
}

void RunCancelSchedule(CommandContext& context, const FriendMessage& message) {
  Reply(context, ReplyPrivately(message), CancelAnswer(context, message.text));
}

std::string NextScheduleLine(CommandContext& context) {
  const ScheduleStore::Listing listing = context.Schedules().List();
  if (listing.schedules.empty()) return {};
  const Schedule& next = listing.schedules.front();
  const char* kind = BroadcastKindWord(next.command);
  return NextScheduleText(next.number, ShortTimeText(next.next), kind ? kind : "");
}

}  // namespace tovrel
