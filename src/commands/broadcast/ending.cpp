#include "commands/broadcast/ending.h"

#include "commands/operator_texts.h"

namespace tovrel {

namespace {

std::string FirstLines(BroadcastKind kind, StopReason reason, bool allHandedOut, const RunCounts& counts,
                       bool resumable) {
  const char* unit = KindOf(kind).unit;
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

}  // namespace

std::string ClosingMessage(BroadcastKind kind, StopReason reason, bool allHandedOut, const RunCounts& counts,
                           bool resumable) {
  std::string message = FirstLines(kind, reason, allHandedOut, counts, resumable);
  if (counts.refused > 0) message += "\r\n" + PlatformRefusedLine(counts.refused);
  return message;
}

}  // namespace tovrel
