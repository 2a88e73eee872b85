#include "commands/broadcast/control.h"

#include <memory>
#include <vector>

#include "commands/broadcast/kind.h"
#include "commands/broadcast/recall.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/schedule.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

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

// Stops the recall under way; the one this call stopped, or null.
std::shared_ptr<RecallRun> StopRecall(CommandContext& context) {
  std::shared_ptr<RecallRun> recall = context.Broadcasts().Recall();
  if (recall == nullptr || !recall->Stop()) return nullptr;
  context.Host().Log(RecallStoppedLine());
  return recall;
}

}  // namespace

std::string StopBroadcasts(CommandContext& context) {
  const std::vector<std::shared_ptr<BroadcastRun>> stopped = StopAll(context, StopReason::kByMaster);
  const std::shared_ptr<RecallRun> recall = StopRecall(context);
  if (stopped.empty() && recall == nullptr) return kNoBroadcastReply;
  const ModulePin pin = context.System().PinModule();  // for the wait
  std::string answer;
  if (!stopped.empty()) {
    std::size_t sent = 0;
    std::size_t notSent = 0;
    bool resumable = false;
    for (const std::shared_ptr<BroadcastRun>& run : stopped) {
      run->WaitUntilFinished(kStopWaitMs);
      const std::size_t n = run->SentCount();
      sent += n;
      notSent += run->size() - n;
      resumable = resumable || run->Resumable();
    }
    answer = resumable ? WithResumeHint(StoppedAnswer(sent, notSent)) : StoppedAnswer(sent, notSent);
  }
  if (recall != nullptr) {
    recall->WaitUntilFinished(kStopWaitMs);
    if (!answer.empty()) answer += "\r\n";
    answer += RecallStoppedAnswer(recall->Recalled(), recall->WithId() - recall->Recalled());
  }
  return answer;
}

void StopBroadcastsAndWait(CommandContext& context) {
  for (const std::shared_ptr<BroadcastRun>& run : StopAll(context, StopReason::kByMaster)) {
    run->WaitUntilFinished(kStopWaitMs);
  }
}

std::string BroadcastStatus(CommandContext& context) {
  std::string lines;
  for (const std::shared_ptr<BroadcastRun>& run : context.Broadcasts().Running()) {
    if (!lines.empty()) lines += "\r\n";
    lines += run->StatusLine();
  }
  if (const std::shared_ptr<RecallRun> recall = context.Broadcasts().Recall()) {
    if (!lines.empty()) lines += "\r\n";
    lines += recall->StatusLine();
  }
  return lines.empty() ? std::string(kNoBroadcastReply) : lines;
}

void RunStopBroadcasts(CommandContext& context, const GroupMessage& message) {
  Answer(context, ReplyInGroup(message), StopBroadcasts(context));
}

void RunStopBroadcasts(CommandContext& context, const FriendMessage& message) {
  Answer(context, ReplyPrivately(message), StopBroadcasts(context));
}

void RunBroadcastStatus(CommandContext& context, const GroupMessage& message) {
  Answer(context, ReplyInGroup(message), BroadcastStatus(context));
}

void RunBroadcastStatus(CommandContext& context, const FriendMessage& message) {
  Answer(context, ReplyPrivately(message), BroadcastStatus(context));
}

bool EndAllBroadcasts(CommandContext& context, StopReason reason) {
  StopAll(context, reason);
  if (const std::shared_ptr<RecallRun> recall = context.Broadcasts().Recall()) recall->Stop();
  if (context.Broadcasts().WaitUntilIdle(0)) return true;  // nothing to wait for
  const ModulePin pin = context.System().PinModule();      // for the wait
  if (context.Broadcasts().WaitUntilIdle(kEndWaitMs)) return true;
  context.Host().Log(
      ThreadsStillRunningLine(reason == StopReason::kPluginUninit ? kUninitEvent : kDisableEvent, kEndWaitMs / 1000));
  return false;
}

}  // namespace tovrel
