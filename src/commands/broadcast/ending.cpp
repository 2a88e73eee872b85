#include "commands/broadcast/ending.h"

#include "commands/operator_texts.h"

namespace tovrel {

std::string ClosingMessage(BroadcastKind kind, StopReason reason, bool allHandedOut, const RunCounts& counts,
                           bool resumable) {
  const char* unit = TextsOf(kind).unit;
  switch (reason) {
    case StopReason::kPlatformRefusing: {
      const std::string refused = RefusedText(counts.sent, counts.targets, unit);
      return resumable ? WithResumeHint(refused) : refused;
    }
    case StopReason::kByMaster:
    case StopReason::kPluginDisabled:
    case StopReason::kPluginUninit:
      if (!allHandedOut || counts.stopped > 0) return StoppedText(counts.sent, counts.targets, unit);
      break;
    case StopReason::kNone: break;
  }
  return CompleteText(counts.targets, unit);
}

}  // namespace tovrel
