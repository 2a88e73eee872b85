#include "commands/broadcast/recall.h"

#include <algorithm>
#include <mutex>

#include "commands/broadcast/control.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/schedule.h"
#include "commands/command_words.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/calendar.h"
#include "platform/codepage.h"
#include "platform/env.h"

namespace tovrel {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

// Milliseconds since a fixed day: local times compared by their difference.
std::int64_t MillisecondsOf(const LocalDateTime& t) {
  return ((DaysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 +
         t.millisecond;
}

std::string Utf8(const std::string& gbk) { return WideToUtf8(GbkToWide(gbk)); }

void RecallEntry(void* argument) {
  std::unique_ptr<std::shared_ptr<RecallRun>> recall(static_cast<std::shared_ptr<RecallRun>*>(argument));
  (*recall)->Run();
}

void RunRecall(CommandContext& context, const ReplyTo& to) {
  const ModulePin pin = context.System().PinModule();  // the stop's wait, the history's reading
  BroadcastRegistry& registry = context.Broadcasts();
  const BroadcastRegistry::CommandScope scope(registry);
  if (!scope.admitted()) {
    Reply(context, to, kPluginStoppedReply);
    return;
  }
  if (registry.Recall() != nullptr) {
    Reply(context, to, kRecallUnderWayReply);
    return;
  }
  StopBroadcastsAndWait(context);
  BroadcastArchive::Lookup lookup = registry.archive().Last(context.System(), context.DataFolder());
  if (lookup.found == BroadcastArchive::Lookup::Found::kBroken) {
    context.Host().Log(CannotRecallText(lookup.fault.why, lookup.fault.path));
    Reply(context, to, CannotRecallText(lookup.fault.why, lookup.fault.path));
    return;
  }
  if (lookup.found == BroadcastArchive::Lookup::Found::kNone) {
    Reply(context, to, kNothingToRecallReply);
    return;
  }
  const char* word = KindOf(lookup.history.job.kind).word;
  auto recall =
      std::make_shared<RecallRun>(context, to, std::move(lookup.history), context.Limits().recallWindowSeconds);
  if (recall->Messages() == 0) {
    Reply(context, to, kNothingToRecallReply);
    return;
  }
  switch (registry.Admit(recall, BroadcastRegistry::Admission::kRecall)) {
    case BroadcastRegistry::Admitted::kYes: break;
    case BroadcastRegistry::Admitted::kBusy: Reply(context, to, kRecallUnderWayReply); return;
    case BroadcastRegistry::Admitted::kClosed: Reply(context, to, kPluginStoppedReply); return;
  }
  recall->Open();
  // Told before the thread starts, so that it comes before the thread's own end.
  Reply(context, to, RecallStartText(word, recall->Messages(), recall->WithId()));
  auto argument = std::make_unique<std::shared_ptr<RecallRun>>(recall);
  if (!context.System().StartThread(&RecallEntry, argument.get(), nullptr)) {
    registry.Remove(recall.get());
    Reply(context, to, kRecallNotStartedReply);
    return;
  }
  argument.release();  // the thread's now
}

}  // namespace

RecallRun::RecallRun(CommandContext& context, ReplyTo origin, BroadcastHistory history, std::uint32_t windowSeconds)
    : RunCore(context, Shape::kRecall, history.job.kind, std::move(origin)),
      history_(std::move(history)),
      windowSeconds_(windowSeconds),
      startedAt_(context.System().NowMicroseconds()) {
  // What an earlier recall settled is neither tried nor counted again.
  for (const SentMessage& message : history_.sent) {
    if (history_.settled.count({message.target, message.id}) != 0) continue;
    messages_.push_back(message);
    if (!message.id.empty()) ++withId_;
  }
}

void RecallRun::Open() {
  const ArchiveStatus opened = context_.Broadcasts().archive().StartRecall(context_.System(), context_.DataFolder(),
                                                                           history_, report_, RecallReportHeaderUtf8());
  if (!opened.ok()) context_.Host().Log(ReportNotWritableLine(kRecallBroadcastCommand, opened.path));
}

bool RecallRun::Expired(const SentMessage& message) {
  Env& system = context_.System();
  const std::int64_t windowUs = std::int64_t{windowSeconds_} * kMicrosecondsPerSecond;
  if (const std::optional<std::int64_t> sentAt =
          context_.Broadcasts().archive().SentAt(history_.number, message.target)) {
    return system.NowMicroseconds() - *sentAt >= windowUs;
  }
  // Sent before this load: the wall clock's word, a time ahead of it just sent.
  const std::int64_t ageMs = MillisecondsOf(system.LocalNow()) - MillisecondsOf(message.sentAt);
  return ageMs >= windowUs / 1000;
}

void RecallRun::Run() {
  BroadcastRegistry& registry = context_.Broadcasts();
  const BroadcastRegistry::WorkerScope scope(registry);
  try {
    Env& system = context_.System();
    context_.Host().Log(RecallStartLine(history_.base, messages_.size(), withId_, windowSeconds_));
    std::vector<const SentMessage*> order;
    for (const SentMessage& message : messages_) {
      if (message.id.empty()) {
        Record(message, Outcome::kNoId, {});
      } else {
        order.push_back(&message);
      }
    }
    // Oldest first: the closest to expiring.
    std::stable_sort(order.begin(), order.end(), [](const SentMessage* a, const SentMessage* b) {
      return MillisecondsOf(a->sentAt) < MillisecondsOf(b->sentAt);
    });
    const HostApi& host = context_.Host();
    const BroadcastKindRow& kind = KindOf(history_.job.kind);
    // The turns are kept on the clock (not the interval after whatever the
    // last call took), so the recalls keep pace with the sends.
    const std::int64_t pace = std::int64_t{kRecallIntervalMs} * 1000;
    std::int64_t nextTurn = system.NowMicroseconds();
    for (const SentMessage* message : order) {
      if (stopSignal().IsSet()) {
        Record(*message, Outcome::kStopped, {});
        continue;
      }
      system.PauseUntil(nextTurn);
      if (stopSignal().IsSet()) {
        Record(*message, Outcome::kStopped, {});
        continue;
      }
      if (Expired(*message)) {
        Record(*message, Outcome::kExpired, {});  // no call, and the turn goes to the next
        continue;
      }
      const std::int32_t recalled = kind.recall(host, message->target, message->id);
      Record(*message, recalled != 0 ? Outcome::kRecalled : Outcome::kFailed, FormatReportTime(system.LocalNow()));
      nextTurn = std::max(nextTurn + pace, system.NowMicroseconds());
    }
  } catch (...) {
    // Out of memory: the counts stand as they are, the recall still ends.
  }
  try {
    report_.Flush();
    const RecallCounts c = Counts();
    if (!Quiet()) {
      Reply(context_, origin(),
            stopSignal().IsSet() ? RecallStoppedText(c.recalled, c.failed, c.expired, c.withoutId, c.notTried)
                                 : RecallDoneText(c.recalled, c.failed, c.expired, c.withoutId));
    }
    context_.Host().Log(RecallEndLine(c.recalled, c.failed, c.expired, c.withoutId, c.notTried, ElapsedSeconds(),
                                      report_.ok(), report_.path()));
  } catch (...) {
    // Out of memory: the master and the log miss the end.
  }
  {
    std::lock_guard<Mutex> lock(mutex_);
    finished_ = true;
  }
  registry.Remove(this);
  MarkFinished();
}

void RecallRun::Record(const SentMessage& message, Outcome outcome, const std::string& recalledAt) {
  static const std::string kResults[] = {RecalledUtf8(), RecallFailedUtf8(), ExpiredUtf8(), NoMessageIdUtf8(),
                                         StoppedUtf8()};
  report_.Append({Utf8(message.target), Utf8(message.id), kResults[static_cast<int>(outcome)],
                  FormatReportTime(message.sentAt), recalledAt});
  std::lock_guard<Mutex> lock(mutex_);
  switch (outcome) {
    case Outcome::kRecalled: ++counts_.recalled; break;
    case Outcome::kFailed: ++counts_.failed; break;
    case Outcome::kExpired: ++counts_.expired; break;
    case Outcome::kNoId: ++counts_.withoutId; break;
    case Outcome::kStopped: ++counts_.notTried; break;
  }
}

RecallCounts RecallRun::Counts() const {
  std::lock_guard<Mutex> lock(mutex_);
  return counts_;
}

std::string RecallRun::StatusLine() const { return RecallStatusLine(Counts().recalled, withId_, ElapsedSeconds()); }

std::int64_t RecallRun::ElapsedSeconds() const {
  return (context_.System().NowMicroseconds() - startedAt_) / kMicrosecondsPerSecond;
}

void RunRecallBroadcast(CommandContext& context, const GroupMessage& message) {
  RunRecall(context, ReplyInGroup(message));
}

void RunRecallBroadcast(CommandContext& context, const FriendMessage& message) {
  RunRecall(context, ReplyPrivately(message));
}

}  // namespace tovrel
