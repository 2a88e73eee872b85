#include "commands/broadcast/control.h"

#include <memory>
#include <vector>

#include "commands/broadcast/kind.h"
#include "commands/broadcast/recall.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/schedule.h"
#include "commands/command_words.h"
#include "commands/operator_texts.h"
#include "commands/reply_to.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

bool SameChat(const ReplyTo& a, const ReplyTo& b) { return a.oneToOne == b.oneToOne && a.chat == b.chat; }

// Stops every run under way; the ones this call stopped, each told to the
// log. A run started from the chat `from` ends quietly: the stop's answer
// there tells its end.
std::vector<std::shared_ptr<RunCore>> StopAll(CommandContext& context, StopReason reason, const ReplyTo* from) {
  std::vector<std::shared_ptr<RunCore>> stopped;
  for (const std::shared_ptr<RunCore>& run : context.Broadcasts().Running()) {
    if (from != nullptr && SameChat(run->origin(), *from)) run->EndQuietly();
    if (!run->Stop(reason)) continue;
    if (run->shape() == RunCore::Shape::kRecall) {
      context.Host().Log(RecallStoppedLine());
    } else {
      const char* word = KindOf(run->kind()).word;
      switch (reason) {
        case StopReason::kPluginDisabled: context.Host().Log(StoppedByPluginLine(word, kDisableEvent)); break;
        case StopReason::kPluginUninit: context.Host().Log(StoppedByPluginLine(word, kUninitEvent)); break;
        default: context.Host().Log(StoppedByMasterLine(word)); break;
      }
    }
    stopped.push_back(run);
  }
  return stopped;
}

// Waits for the stopped runs to end, unless the calling thread is inside one
// of them (a host that handles a message inside a send): it cannot wait for
// itself, and the counts so far are the answer.
void WaitForEnds(CommandContext& context, const std::vector<std::shared_ptr<RunCore>>& stopped) {
  if (context.Broadcasts().IsInside()) return;
  for (const std::shared_ptr<RunCore>& run : stopped) run->WaitUntilFinished(kStopWaitMs);
}

}  // namespace

std::string StopBroadcasts(CommandContext& context, const ReplyTo& from) {
  const std::vector<std::shared_ptr<RunCore>> stopped = StopAll(context, StopReason::kByMaster, &from);
  if (stopped.empty()) return kNoBroadcastReply;
  const ModulePin pin = context.System().PinModule();  // for the wait
  WaitForEnds(context, stopped);
  std::string answer;
  std::size_t sent = 0;
  std::size_t notSent = 0;
  bool broadcasts = false;
  bool resumable = false;
  std::string recallLine;
  for (const std::shared_ptr<RunCore>& core : stopped) {
    if (core->shape() == RunCore::Shape::kRecall) {
      const RecallCounts counts = std::static_pointer_cast<RecallRun>(core)->Counts();
      recallLine = RecallStoppedAnswer(counts.recalled, counts.notTried);
      continue;
    }
    const auto run = std::static_pointer_cast<BroadcastRun>(core);
    const std::size_t n = run->SentCount();
    broadcasts = true;
    sent += n;
    notSent += run->size() - n;
    resumable = resumable || run->Resumable();
  }
  if (broadcasts) answer = resumable ? WithResumeHint(StoppedAnswer(sent, notSent)) : StoppedAnswer(sent, notSent);
  if (!recallLine.empty()) {
    if (!answer.empty()) answer += "\r\n";
    answer += recallLine;
  }
  return answer;
}

void StopBroadcastsAndWait(CommandContext& context) {
  std::vector<std::shared_ptr<RunCore>> stopped;
  for (std::shared_ptr<RunCore>& run : StopAll(context, StopReason::kByMaster, nullptr)) {
    if (run->shape() == RunCore::Shape::kBroadcast) stopped.push_back(std::move(run));
  }
  WaitForEnds(context, stopped);
}

std::string BroadcastStatus(CommandContext& context) {
  std::string lines;
  for (const std::shared_ptr<RunCore>& run : context.Broadcasts().Running()) {
    if (!lines.empty()) lines += "\r\n";
    lines += run->StatusLine();
  }
  return lines.empty() ? std::string(kNoBroadcastReply) : lines;
}

void RunStopBroadcasts(CommandContext& context, const GroupMessage& message) {
  const ReplyTo to = ReplyInGroup(message);
  Reply(context, to, StopBroadcasts(context, to));
}

void RunStopBroadcasts(CommandContext& context, const FriendMessage& message) {
  const ReplyTo to = ReplyPrivately(message);
  Reply(context, to, StopBroadcasts(context, to));
}

bool EndAllBroadcasts(CommandContext& context, StopReason reason) {
  BroadcastRegistry& registry = context.Broadcasts();
  registry.Close();  // first: nothing starts from now on
  StopAll(context, reason, nullptr);
  if (registry.WaitUntilIdle(0)) return true;          // nothing to wait for
  const ModulePin pin = context.System().PinModule();  // for the wait
  // Every command still on its way in is counted and will find the door
  // closed; what was admitted before is stopped above.
  if (registry.WaitUntilIdle(kEndWaitMs)) return true;
  context.Host().Log(
      ThreadsStillRunningLine(reason == StopReason::kPluginUninit ? kUninitEvent : kDisableEvent, kEndWaitMs / 1000));
  return false;
}

}  // namespace tovrel
