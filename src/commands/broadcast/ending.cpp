#include "commands/broadcast/ending.h"

#include "commands/operator_texts.h"

namespace tovrel {

std::string ClosingMessage(BroadcastKind kind, StopReason reason, bool allHandedOut, const RunCounts& counts) {
  const char* unit = TextsOf(kind).unit;
  switch (reason) {
    case StopReason::kPlatformRefusing: return RefusedText(counts.sent, counts.targets, unit);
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
