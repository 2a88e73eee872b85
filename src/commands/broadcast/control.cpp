#include "commands/broadcast/control.h"

#include <memory>
#include <vector>

#include "commands/broadcast/kind.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/schedule.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

void AnswerInGroup(CommandContext& context, const GroupMessage& message, const std::string& text) {
  context.Host().SendGroupMessage(message.groupId, InGroup(text), {}, message.messageId);
}

void AnswerPrivately(CommandContext& context, const FriendMessage& message, const std::string& text) {
  context.Host().SendPrivateMessage(message.senderId, text, {}, message.messageId);
}

// Stops every broadcast under way; the ones this call stopped, each told to the log.
std::vector<std::shared_ptr<BroadcastRun>> StopAll(CommandContext& context, StopReason reason) {
  std::vector<std::shared_ptr<BroadcastRun>> stopped;
  for (const std::shared_ptr<BroadcastRun>& run : context.Broadcasts().Running()) {
    if (!run->Stop(reason)) continue;
    const char* word = TextsOf(run->broadcast().kind).word;
    switch (reason) {
      case StopReason::kPluginDisabled: context.Host().Log(StoppedByPluginLine(word, kDisableEvent)); break;
      case StopReason::kPluginUninit: context.Host().Log(StoppedByPluginLine(word, kUninitEvent)); break;
      default: context.Host().Log(StoppedByMasterLine(word)); break;
    }
    stopped.push_back(run);
  }
  return stopped;
}

}  // namespace

std::string StopBroadcasts(CommandContext& context) {
  const std::vector<std::shared_ptr<BroadcastRun>> stopped = StopAll(context, StopReason::kByMaster);
  if (stopped.empty()) return kNoBroadcastReply;
  const ModulePin pin = context.System().PinModule();  // for the wait
  std::size_t sent = 0;
  std::size_t notSent = 0;
  for (const std::shared_ptr<BroadcastRun>& run : stopped) {
    run->WaitUntilFinished(kStopWaitMs);
    const std::size_t n = run->SentCount();
    sent += n;
    notSent += run->size() - n;
  }
  return StoppedAnswer(sent, notSent);
}

std::string BroadcastStatus(CommandContext& context) {
  std::string lines;
  for (const std::shared_ptr<BroadcastRun>& run : context.Broadcasts().Running()) {
    if (!lines.empty()) lines += "\r\n";
    lines += run->StatusLine();
  }
  return lines.empty() ? std::string(kNoBroadcastReply) : lines;
}

void RunStopBroadcasts(CommandContext& context, const GroupMessage& message) {
  AnswerInGroup(context, message, StopBroadcasts(context));
}

void RunStopBroadcasts(CommandContext& context, const FriendMessage& message) {
  AnswerPrivately(context, message, StopBroadcasts(context));
}

void RunBroadcastStatus(CommandContext& context, const GroupMessage& message) {
  AnswerInGroup(context, message, BroadcastStatus(context));
}

void RunBroadcastStatus(CommandContext& context, const FriendMessage& message) {
  AnswerPrivately(context, message, BroadcastStatus(context));
}

bool EndAllBroadcasts(CommandContext& context, StopReason reason) {
  StopAll(context, reason);
  if (context.Broadcasts().WaitUntilIdle(0)) return true;  // nothing to wait for
  const ModulePin pin = context.System().PinModule();      // for the wait
  if (context.Broadcasts().WaitUntilIdle(kEndWaitMs)) return true;
  context.Host().Log(
      ThreadsStillRunningLine(reason == StopReason::kPluginUninit ? kUninitEvent : kDisableEvent, kEndWaitMs / 1000));
  return false;
}

}  // namespace tovrel
