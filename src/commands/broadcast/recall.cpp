#include "commands/broadcast/recall.h"

#include <algorithm>
#include <mutex>

#include "commands/broadcast/control.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/schedule.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/codepage.h"
#include "platform/env.h"

namespace tovrel {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

// Milliseconds since a fixed day: local times compared by their difference.
std::int64_t MillisecondsOf(const LocalDateTime& t) {
  // Days from the civil date (proleptic Gregorian), from 1970-01-01.
  const int y = t.year - (t.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
  return ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 + t.millisecond;
}

std::string Utf8(const std::string& gbk) { return WideToUtf8(GbkToWide(gbk)); }

void RecallEntry(void* argument) {
  std::unique_ptr<std::shared_ptr<RecallRun>> recall(static_cast<std::shared_ptr<RecallRun>*>(argument));
  (*recall)->Run();
}

void RunRecall(CommandContext& context, const ReplyTo& to) {
  const ModulePin pin = context.System().PinModule();  // the stop's wait, the history's reading
  BroadcastRegistry& registry = context.Broadcasts();
  if (registry.Recall() != nullptr) {
    Answer(context, to, kRecallUnderWayReply);
    return;
  }
  StopBroadcastsAndWait(context);
  JobLookup lookup = NewestJob(context.System(), context.DataFolder());
  if (lookup.found == JobLookup::Found::kBroken) {
    context.Host().Log(CannotRecallText(lookup.why, lookup.path));
    Answer(context, to, CannotRecallText(lookup.why, lookup.path));
    return;
  }
  if (lookup.found == JobLookup::Found::kNone || lookup.history.sent.empty()) {
    Answer(context, to, kNothingToRecallReply);
    return;
  }
  const std::size_t messages = lookup.history.sent.size();
  const char* word = TextsOf(lookup.history.job.kind).word;
  auto recall =
      std::make_shared<RecallRun>(context, to, std::move(lookup.history), context.Limits().recallWindowSeconds);
  if (!registry.AddRecall(recall)) {
    Answer(context, to, kRecallUnderWayReply);
    return;
  }
  // Told before the thread starts, so that it comes before the thread's own end.
  Answer(context, to, RecallStartText(word, messages, recall->WithId()));
  auto argument = std::make_unique<std::shared_ptr<RecallRun>>(recall);
  if (!context.System().StartThread(&RecallEntry, argument.get(), nullptr)) {
    registry.RemoveRecall(recall.get());
    Answer(context, to, kRecallNotStartedReply);
    return;
  }
  argument.release();  // the thread's now
}

}  // namespace

RecallRun::RecallRun(CommandContext& context, ReplyTo origin, JobHistory history, std::uint32_t windowSeconds)
    : context_(context),
      origin_(std::move(origin)),
      history_(std::move(history)),
      windowSeconds_(windowSeconds),
      withId_(static_cast<std::size_t>(std::count_if(history_.sent.begin(), history_.sent.end(),
                                                     [](const SentMessage& m) { return !m.id.empty(); }))),
      startedAt_(context.System().NowMicroseconds()) {}

void RecallRun::Run() {
  BroadcastRegistry& registry = context_.Broadcasts();
  const BroadcastRegistry::WorkerScope scope(registry);
  try {
    Env& system = context_.System();
    const std::string base = history_.base;
    report_.Open(
        system, context_.DataFolder(),
        [&base](int k) {
          return base + std::string(kRecallReportInfix) + (k >= 2 ? "-" + std::to_string(k) : "") +
                 std::string(kReportExtension);
        },
        RecallReportHeaderUtf8());
    context_.Host().Log(RecallStartLine(base, history_.sent.size(), withId_, windowSeconds_));
    std::vector<const SentMessage*> order;
    for (const SentMessage& message : history_.sent) {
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
    const std::int64_t windowMs = std::int64_t{windowSeconds_} * 1000;
    const HostApi& host = context_.Host();
    // The turns are kept on the clock (not 20 ms after whatever the last one
    // took), so the recalls keep pace with sends made 20 ms apart.
    const std::int64_t pace = std::int64_t{kRecallIntervalMs} * 1000;
    std::int64_t nextTurn = system.NowMicroseconds();
    for (const SentMessage* message : order) {
      if (stopSignal_.IsSet()) {
        Record(*message, Outcome::kStopped, {});
        continue;
      }
      system.PauseUntil(nextTurn);
      if (stopSignal_.IsSet()) {
        Record(*message, Outcome::kStopped, {});
        continue;
      }
      if (MillisecondsOf(system.LocalNow()) - MillisecondsOf(message->sentAt) >= windowMs) {
        Record(*message, Outcome::kExpired, {});  // no call, and the turn goes to the next
        continue;
      }
      const std::int32_t recalled = history_.job.kind == BroadcastKind::kGroups
                                        ? host.RecallGroupMessage(message->target, message->id)
                                        : host.RecallPrivateMessage(message->target, message->id);
      Record(*message, recalled != 0 ? Outcome::kRecalled : Outcome::kFailed, FormatReportTime(system.LocalNow()));
      nextTurn = std::max(nextTurn + pace, system.NowMicroseconds());
    }
  } catch (...) {
    // Out of memory: the counts stand as they are, the recall still ends.
  }
  try {
    std::size_t c[5];
    {
      std::lock_guard<Mutex> lock(mutex_);
      std::copy(std::begin(counts_), std::end(counts_), c);
    }
    const std::size_t notTried = c[static_cast<int>(Outcome::kStopped)];
    const std::size_t recalled = c[static_cast<int>(Outcome::kRecalled)];
    const std::size_t failed = c[static_cast<int>(Outcome::kFailed)];
    const std::size_t expired = c[static_cast<int>(Outcome::kExpired)];
    const std::size_t noId = c[static_cast<int>(Outcome::kNoId)];
    report_.Flush();
    Answer(context_, origin_,
           stopSignal_.IsSet() ? RecallStoppedText(recalled, failed, expired, noId, notTried)
                               : RecallDoneText(recalled, failed, expired, noId));
    context_.Host().Log(
        RecallEndLine(recalled, failed, expired, noId, notTried, ElapsedSeconds(), report_.ok(), report_.path()));
  } catch (...) {
    // Out of memory: the master and the log miss the end.
  }
  registry.RemoveRecall(this);
  std::lock_guard<Mutex> lock(mutex_);
  finished_ = true;
  changed_.NotifyAll();
}

void RecallRun::Record(const SentMessage& message, Outcome outcome, const std::string& recalledAt) {
  static const std::string kResults[] = {RecalledUtf8(), RecallFailedUtf8(), ExpiredUtf8(), NoMessageIdUtf8(),
                                         StoppedUtf8()};
  report_.Append({Utf8(message.target), Utf8(message.id), kResults[static_cast<int>(outcome)],
                  FormatReportTime(message.sentAt), recalledAt});
  std::lock_guard<Mutex> lock(mutex_);
  ++counts_[static_cast<int>(outcome)];
}

bool RecallRun::Stop() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (finished_ || stopSignal_.IsSet()) return false;
  }
  stopSignal_.Set();
  return true;
}

bool RecallRun::WaitUntilFinished(std::uint32_t milliseconds) const {
  const std::int64_t deadline = MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000;
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    if (finished_) return true;
    const std::int64_t left = deadline - MonotonicMicroseconds();
    if (left <= 0) return false;
    changed_.WaitFor(lock, static_cast<std::uint32_t>((left + 999) / 1000));
  }
}

std::string RecallRun::StatusLine() const { return RecallStatusLine(Recalled(), withId_, ElapsedSeconds()); }

std::size_t RecallRun::Recalled() const {
  std::lock_guard<Mutex> lock(mutex_);
  return counts_[static_cast<int>(Outcome::kRecalled)];
}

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
