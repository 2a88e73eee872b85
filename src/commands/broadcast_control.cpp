/*
 * Stops the registered broadcasts or describes them, and sends the resulting text to the group or
 * the sender. StopBroadcasts and BroadcastStatus build the text from a snapshot of the registry;
 * the RunStopBroadcasts and RunBroadcastStatus overloads differ only in where the answer goes.
 * Stopping blocks the calling thread until the stopped runs finish or their waits expire.
 */
#include "commands/broadcast_control.h"

#include <memory>
#include <vector>

#include "commands/broadcast_kind.h"
#include "commands/broadcast_registry.h"
#include "commands/broadcast_run.h"
#include "commands/command_words.h"
#include "hostapi/host_api.h"

namespace tovrel {
namespace {

// How long "停止群发" waits for the sends in progress before it answers with
// the counts as they stand (a host that never answers a send).
constexpr std::uint32_t kStopWaitMs = 15000;

void AnswerInGroup(CommandContext& context, const GroupMessage& message, const std::string& text) {
  context.Host().SendGroupMessage(message.groupId, kGroupReplyLead + text, {}, message.messageId);
}

void AnswerPrivately(CommandContext& context, const FriendMessage& message, const std::string& text) {
  context.Host().SendPrivateMessage(message.senderId, text, {}, message.messageId);
}

}  // namespace

std::string StopBroadcasts(CommandContext& context) {
  std::vector<std::shared_ptr<BroadcastRun>> stopped;
  // Running returns a copy of shared pointers, so a run that leaves the registry during the loop
  // neither disturbs it nor is destroyed.
  for (const std::shared_ptr<BroadcastRun>& run : context.Broadcasts().Running()) {
    // Stop returns false for a run that is already stopped or finished; such a run is left out of
    // the sums.
    if (!run->Stop(StopReason::kByMaster)) continue;
    context.Host().Log(std::string(TextsOf(run->kind()).word) + "已由主人停止（" + kStopBroadcastsCommand + "）");
    stopped.push_back(run);
  }
  if (stopped.empty()) return kNoBroadcastReply;
  std::size_t sent = 0;
  std::size_t notSent = 0;
  // Waiting starts only after every run has been told to stop, so that none goes on sending while
  // another is awaited. The time limit applies to each run separately.
  for (const std::shared_ptr<BroadcastRun>& run : stopped) {
    run->WaitUntilFinished(kStopWaitMs);
    // The count is read once, so both sums agree even if a late send ends meanwhile: 4 sent of 10
    // adds 4 and 6.
    const std::size_t n = run->SentCount();
    sent += n;
    notSent += run->size() - n;
  }
  return std::string(kStoppedReplyPrefix) + std::to_string(sent) + kStoppedReplyMiddle + std::to_string(notSent) +
         kStoppedReplySuffix;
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

}  // namespace tovrel
