#include "commands/broadcast/recent.h"

#include "commands/broadcast/archive.h"
#include "commands/broadcast/archive_names.h"
#include "commands/broadcast/registry.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"

namespace tovrel {
namespace {

const char* StateWord(BroadcastState state) {
  switch (state) {
    case BroadcastState::kResumable: return kStateResumable;
    case BroadcastState::kDone: return kStateDone;
    case BroadcastState::kRecalled: return kStateRecalled;
    case BroadcastState::kNotResumable: return kStateNotResumable;
  }
  return kStateNotResumable;
}

}  // namespace

std::string RecentBroadcasts(CommandContext& context) {
  const auto recent =
      context.Broadcasts().archive().Recent(context.System(), context.DataFolder(), kRecentBroadcastsShown);
  if (recent.empty()) return kNoBroadcastsYetReply;
  std::string lines;
  for (const auto& [number, lookup] : recent) {
    if (!lines.empty()) lines += "\r\n";
    const std::optional<BaseNameParts> name = ParseBaseName(lookup.history.base);
    const BroadcastKindRow& kind = KindOf(name ? name->kind : BroadcastKind::kGroups);
    const LocalDateTime t = name ? name->startedAt : LocalDateTime{};
    if (lookup.found != BroadcastArchive::Lookup::Found::kHistory) {
      lines += UnreadableBroadcastLine(number, kind.word, t.month, t.day, t.hour, t.minute, lookup.fault.why);
      continue;
    }
    const BroadcastHistory& h = lookup.history;
    const std::size_t targets = h.job.targets.size();
    lines += RecentBroadcastLine(number, kind.word, t.month, t.day, t.hour, t.minute, targets - h.Unsent().size(),
                                 targets, h.Count(TargetResult::kFailed), h.Count(TargetResult::kGivenUp),
                                 h.recalledMessages, StateWord(StateOf(h)));
  }
  return lines;
}

void RunRecentBroadcasts(CommandContext& context, const GroupMessage& message) {
  Reply(context, ReplyInGroup(message), RecentBroadcasts(context));
}

void RunRecentBroadcasts(CommandContext& context, const FriendMessage& message) {
  Reply(context, ReplyPrivately(message), RecentBroadcasts(context));
}

}  // namespace tovrel
