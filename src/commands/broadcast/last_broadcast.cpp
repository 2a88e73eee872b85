#include "commands/broadcast/last_broadcast.h"

#include "commands/broadcast/archive.h"
#include "commands/broadcast/archive_names.h"
#include "commands/broadcast/registry.h"
#include "commands/operator_texts.h"

namespace tovrel {

LastBroadcast DescribeLastBroadcast(CommandContext& context) {
  const BroadcastArchive::Lookup last = context.Broadcasts().archive().Last(context.System(), context.DataFolder());
  switch (last.found) {
    case BroadcastArchive::Lookup::Found::kNone: return {kNoLastBroadcastLine, {}};
    case BroadcastArchive::Lookup::Found::kBroken:
      // Its report, when its name is known: the file the operator looks at.
      return {kUnreadableLastBroadcastLine,
              last.history.base.empty()
                  ? last.fault.path
                  : ArchivePath(context.DataFolder(), {ArchiveFileType::kReport, last.history.base})};
    case BroadcastArchive::Lookup::Found::kHistory: break;
  }
  const BroadcastHistory& h = last.history;
  const LocalDateTime t = ParseBaseName(h.base)->startedAt;
  const std::size_t targets = h.job.targets.size();
  return {LastBroadcastLine(KindOf(h.job.kind).word, t.month, t.day, t.hour, t.minute, targets - h.Unsent().size(),
                            targets, h.Count(TargetResult::kGivenUp), h.Count(TargetResult::kFailed)),
          h.reportPaths.back()};
}

}  // namespace tovrel
