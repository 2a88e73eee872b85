#include "commands/broadcast/run.h"

#include <algorithm>
#include <mutex>

#include "commands/broadcast/registry.h"
#include "commands/broadcast/schedule.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/codepage.h"
#include "platform/env.h"

namespace tovrel {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kProgressEveryMicroseconds = 10 * kMicrosecondsPerSecond;
constexpr std::int64_t kRateWindowSeconds = 10;

// The report's words for a result (UTF-8).
std::string ResultText(TargetResult result) {
  switch (result) {
    case TargetResult::kSent: return SentUtf8();
    case TargetResult::kGivenUp: return GivenUpUtf8();
    case TargetResult::kStopped: return StoppedUtf8();
    case TargetResult::kFailed: return FailedUtf8();
  }
  return {};
}

}  // namespace

BroadcastRun::BroadcastRun(CommandContext& context, Broadcast broadcast, BroadcastLimits limits)
    : RunCore(context, Shape::kBroadcast, broadcast.kind, broadcast.origin),
      broadcast_(std::move(broadcast)),
      limits_(limits),
      startedAt_(context.System().NowMicroseconds()),
      states_(broadcast_.targets.size()),
      lastProgressAt_(startedAt_) {
  counts_.targets = broadcast_.targets.size();
}

std::int64_t BroadcastRun::Now() const { return context_.System().NowMicroseconds(); }

ArchiveStatus BroadcastRun::Open() {
  const BroadcastKindRow& kind = KindOf(broadcast_.kind);
  Env& system = context_.System();
  BroadcastArchive& archive = context_.Broadcasts().archive();
  std::string note;
  ArchiveStatus status;
  std::uint64_t number = broadcast_.resumeNumber;
  if (number != 0) {
    BroadcastHistory of;
    of.number = number;
    of.base = broadcast_.resumeBase;
    status = archive.StartResume(system, context_.DataFolder(), of, report_);
    if (!status.ok()) return status;
    note = ResumeNote(broadcast_.resumeBase);
  } else {
    JobFile job{broadcast_.kind,   broadcast_.mode,    broadcast_.templateId, {}, {}, broadcast_.plainText,
                broadcast_.fields, broadcast_.targets, broadcast_.excluded};
    const BroadcastArchive::Started started =
        archive.StartBroadcast(system, context_.DataFolder(), std::move(job), system.LocalNow(), report_);
    number = started.number;
    status = started.status;
    if (!status.ok()) note = NotResumableNote(status.why, status.path);
  }
  {
    std::lock_guard<Mutex> lock(mutex_);
    number_ = number;
    resumable_ = status.ok();
    notResumable_ = status;
  }
  Log(RunStartLine(kind.word, size(), kind.unit, SendModeText(broadcast_.mode), broadcast_.templateId) + note);
  if (!report_.ok()) Log(ReportNotWritableLine(kind.word, report_.path()));
  return {};
}

bool BroadcastRun::Resumable() const {
  std::lock_guard<Mutex> lock(mutex_);
  return resumable_;
}

bool BroadcastRun::BeginAttempt(std::size_t index) {
  const std::int64_t now = Now();
  const LocalDateTime local = context_.System().LocalNow();
  std::lock_guard<Mutex> lock(mutex_);
  TargetState& state = states_[index];
  if (stopReason_ != StopReason::kNone || state.done) return false;
  if (state.attempts == 0) {
    state.firstAttemptAt = now;
    state.startedAt = local;
  } else {
    ++resends_;
  }
  ++state.attempts;
  return true;
}

bool BroadcastRun::EndAttempt(std::size_t index, const SendReply& reply) {
  const std::int64_t now = Now();
  const LocalDateTime local = context_.System().LocalNow();
  TargetResult result;
  bool refusing = false;
  {
    std::lock_guard<Mutex> lock(mutex_);
    TargetState& state = states_[index];
    if (state.done) return true;  // recorded already (its dispatcher failed)
    state.endedAt = local;
    state.message = reply.message;
    if (reply.refused) {
      result = TargetResult::kFailed;
      ++counts_.refused;
    } else if (!reply.rateLimited) {
      result = TargetResult::kSent;
      state.messageId = reply.id;
    } else {
      ++state.rateLimited;
      if (now - state.firstAttemptAt >= static_cast<std::int64_t>(limits_.retryLimitSeconds) * kMicrosecondsPerSecond) {
        result = TargetResult::kGivenUp;
        refusing = givenUpInARow_ + 1 >= kGiveUpsThatStop && stopReason_ == StopReason::kNone;
      } else if (stopReason_ != StopReason::kNone) {
        result = TargetResult::kStopped;
      } else {
        return false;  // to be sent again
      }
    }
    // The stop is set with the count that causes it, so that no other thread
    // can finish the run in between as if nothing had been refused.
    if (refusing) stopReason_ = StopReason::kPlatformRefusing;
    CountResult(state, result);
  }
  if (refusing) {
    RaiseStopSignal();
    Log(RefusingLine(KindOf(broadcast_.kind).word, kGiveUpsThatStop));
  }
  AfterResult(index, result);
  return true;
}

std::uint32_t BroadcastRun::Attempts(std::size_t index) const {
  std::lock_guard<Mutex> lock(mutex_);
  return states_[index].attempts;
}

void BroadcastRun::Complete(std::size_t index, TargetResult result) {
  {
    std::lock_guard<Mutex> lock(mutex_);
    TargetState& state = states_[index];
    if (state.done) return;
    CountResult(state, result);
  }
  AfterResult(index, result);
}

void BroadcastRun::Fail(std::size_t index, const std::string& why) {
  Log(TargetFailedLine(KindOf(broadcast_.kind).word, target(index), why));
  Complete(index, TargetResult::kFailed);
}

void BroadcastRun::CountResult(TargetState& state, TargetResult result) {
  state.done = true;
  ++counts_.completed;
  const std::int64_t now = Now();
  resultTimes_.push_back(now);
  while (!resultTimes_.empty() && now - resultTimes_.front() > kRateWindowSeconds * kMicrosecondsPerSecond) {
    resultTimes_.pop_front();
  }
  switch (result) {
    case TargetResult::kSent:
      ++counts_.sent;
      givenUpInARow_ = 0;
      break;
    case TargetResult::kGivenUp:
      ++counts_.givenUp;
      ++givenUpInARow_;
      break;
    case TargetResult::kStopped: ++counts_.stopped; break;
    case TargetResult::kFailed: ++counts_.failed; break;
  }
  changed_.NotifyAll();
}

void BroadcastRun::AfterResult(std::size_t index, TargetResult result) {
  ReportRow row;
  {
    std::lock_guard<Mutex> lock(mutex_);
    const TargetState& state = states_[index];
    row.attempts = state.attempts;
    row.rateLimited = state.rateLimited;
    row.reply = WideToUtf8(state.message);
    row.messageId = WideToUtf8(GbkToWide(state.messageId));
    if (state.attempts > 0) {
      row.startedAt = FormatReportTime(state.startedAt);
      row.endedAt = FormatReportTime(state.endedAt);
    }
  }
  row.target = WideToUtf8(GbkToWide(target(index)));
  row.result = ResultText(result);
  BroadcastArchive& archive = context_.Broadcasts().archive();
  if (!report_.Append(row)) NoteLostRows();
  if (result == TargetResult::kSent) archive.NoteSent(Number(), target(index), Now());
  MaybeLogProgress();
  bool finish;
  {
    std::lock_guard<Mutex> lock(mutex_);
    finish = BecomesFinished();
  }
  if (finish) Finish();
}

void BroadcastRun::NoteLostRows() {
  std::uint64_t number;
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (!resumable_ || number_ == 0) return;
    // A target whose row is lost would be sent again by a resume.
    resumable_ = false;
    notResumable_ = {kRowNotWrittenWhy, report_.path()};
    number = number_;
  }
  context_.Broadcasts().archive().MarkNotResumable(context_.System(), context_.DataFolder(), number,
                                                   {kRowNotWrittenWhy, report_.path()});
  Log(RowNotWrittenLine(KindOf(broadcast_.kind).word, report_.path()));
}

std::uint64_t BroadcastRun::Number() const {
  std::lock_guard<Mutex> lock(mutex_);
  return number_;
}

void BroadcastRun::EndDispatch(bool allHandedOut) noexcept {
  bool finish;
  {
    std::lock_guard<Mutex> lock(mutex_);
    dispatchEnded_ = true;
    allHandedOut_ = allHandedOut;
    finish = BecomesFinished();
  }
  if (finish) Finish();
}

bool BroadcastRun::BecomesFinished() {
  if (finished_ || !dispatchEnded_ || counts_.completed < size()) return false;
  finished_ = true;  // the waiters hear of it once Finish is done
  return true;
}

void BroadcastRun::Finish() noexcept {
  try {
    report_.Flush();  // every row, before the end is told
    if (!report_.ok()) NoteLostRows();
    const BroadcastKindRow& kind = KindOf(broadcast_.kind);
    StopReason reason;
    bool allHandedOut;
    bool resumable;
    ArchiveStatus notResumable;
    RunCounts counts;
    std::uint64_t number;
    {
      std::lock_guard<Mutex> lock(mutex_);
      reason = stopReason_;
      allHandedOut = allHandedOut_;
      resumable = resumable_;
      notResumable = notResumable_;
      counts = counts_;
      number = number_;
    }
    context_.Broadcasts().archive().RecordLeft(context_.System(), context_.DataFolder(), number,
                                               counts.targets - counts.sent);
    std::string closing = ClosingMessage(broadcast_.kind, reason, allHandedOut, counts, resumable);
    if (!resumable && counts.sent < counts.targets)
      closing += "\r\n" + NotResumableLine(notResumable.why, notResumable.path);
    if (!Quiet()) Reply(context_, broadcast_.origin, closing);
    std::string end = RunEndLine(kind.word, counts.sent, counts.givenUp, counts.stopped, counts.failed,
                                 Now() - startedAt_, report_.ok(), report_.path());
    if (!resumable && counts.sent < counts.targets) end += "，" + NotResumableLine(notResumable.why, notResumable.path);
    Log(end);
  } catch (...) {
    // Out of memory: the master and the log miss the end, the run still leaves.
  }
  context_.Broadcasts().Remove(this);
  MarkFinished();
}

void BroadcastRun::AfterStop() {
  context_.Broadcasts().workers().Wake();  // a dispatcher waiting for a worker slot
  report_.Flush();                         // the rows so far, once no attempt begins
}

std::size_t BroadcastRun::SentCount() const {
  std::lock_guard<Mutex> lock(mutex_);
  return counts_.sent;
}

std::string BroadcastRun::StatusLine() const {
  std::size_t sent, resends, givenUp, failed, left, recent;
  const std::int64_t now = Now();
  {
    std::lock_guard<Mutex> lock(mutex_);
    sent = counts_.sent;
    resends = resends_;
    givenUp = counts_.givenUp;
    failed = counts_.failed;
    left = size() - counts_.completed;
    recent = static_cast<std::size_t>(std::count_if(resultTimes_.begin(), resultTimes_.end(), [&](std::int64_t at) {
      return now - at <= kRateWindowSeconds * kMicrosecondsPerSecond;
    }));
  }
  // Over the last window, or since the start when it is younger.
  const std::int64_t window = std::min(now - startedAt_, kRateWindowSeconds * kMicrosecondsPerSecond);
  const double rate =
      window > 0 ? static_cast<double>(recent) * kMicrosecondsPerSecond / static_cast<double>(window) : 0;
  return tovrel::StatusLine(KindOf(broadcast_.kind).word, sent, size(), resends, givenUp, failed, ElapsedSeconds(),
                            Interval()) +
         RateText(rate, left);
}

void BroadcastRun::MaybeLogProgress() {
  std::size_t sent, remaining, resends, givenUp;
  {
    const std::int64_t now = Now();
    std::lock_guard<Mutex> lock(mutex_);
    if (finished_ || now - lastProgressAt_ < kProgressEveryMicroseconds) return;
    lastProgressAt_ = now;
    sent = counts_.sent;
    remaining = size() - counts_.completed;
    resends = resends_;
    givenUp = counts_.givenUp;
  }
  Log(ProgressLine(KindOf(broadcast_.kind).word, sent, remaining, resends, givenUp, Interval()));
}

void BroadcastRun::Log(const std::string& line) const { context_.Host().Log(line); }

std::string BroadcastRun::Interval() const {
  const Pacer& pacer = context_.Broadcasts().pacer();
  return IntervalText(pacer.IntervalMilliseconds(), pacer.Widened());
}

std::int64_t BroadcastRun::ElapsedSeconds() const { return (Now() - startedAt_) / kMicrosecondsPerSecond; }

}  // namespace tovrel
