#include "commands/broadcast/run.h"

#include <mutex>

#include "commands/broadcast/job_file.h"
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
    : context_(context),
      broadcast_(std::move(broadcast)),
      limits_(limits),
      startedAt_(context.System().NowMicroseconds()),
      states_(broadcast_.targets.size()),
      lastProgressAt_(startedAt_) {
  counts_.targets = broadcast_.targets.size();
}

std::int64_t BroadcastRun::Now() const { return context_.System().NowMicroseconds(); }

void BroadcastRun::Begin() {
  const KindTexts texts = TextsOf(broadcast_.kind);
  Env& system = context_.System();
  std::string note;
  bool resumable = false;
  if (!broadcast_.resumeOf.empty()) {
    report_.OpenResume(system, context_.DataFolder(), broadcast_.resumeOf);
    resumable = true;
    note = ResumeNote(broadcast_.resumeOf);
  } else {
    const LocalDateTime now = system.LocalNow();
    report_.Open(system, context_.DataFolder(), now, texts.word);
    const std::string jobPath = JobPathOf(report_.path());
    if (report_.ok()) {
      JobFile job{broadcast_.kind,
                  broadcast_.mode,
                  broadcast_.templateId,
                  FormatReportTime(now),
                  FileNameOf(report_.path()),
                  broadcast_.plainText,
                  broadcast_.fields,
                  broadcast_.targets};
      resumable = system.WriteFileAtomically(jobPath, JobText(job));
    }
    if (!resumable) note = NotResumableNote(report_.ok() ? kJobNotWritten : kReportNotWrittenWhy, jobPath);
  }
  {
    std::lock_guard<Mutex> lock(mutex_);
    resumable_ = resumable;
  }
  Log(RunStartLine(texts.word, size(), texts.unit, SendModeText(broadcast_.mode), broadcast_.templateId) + note);
  if (!report_.ok()) Log(ReportNotWritableLine(texts.word, report_.path()));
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
    if (!reply.rateLimited) {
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
    stopSignal_.Set();
    context_.Broadcasts().workers().Wake();  // a dispatcher waiting for a worker slot
    Log(RefusingLine(TextsOf(broadcast_.kind).word, kGiveUpsThatStop));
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
  Log(TargetFailedLine(TextsOf(broadcast_.kind).word, target(index), why));
  Complete(index, TargetResult::kFailed);
}

void BroadcastRun::CountResult(TargetState& state, TargetResult result) {
  state.done = true;
  ++counts_.completed;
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
  report_.Append(row);
  MaybeLogProgress();
  bool finish;
  {
    std::lock_guard<Mutex> lock(mutex_);
    finish = BecomesFinished();
  }
  if (finish) Finish();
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
  report_.Flush();
  try {
    const KindTexts texts = TextsOf(broadcast_.kind);
    StopReason reason;
    bool allHandedOut;
    bool resumable;
    RunCounts counts;
    {
      std::lock_guard<Mutex> lock(mutex_);
      reason = stopReason_;
      allHandedOut = allHandedOut_;
      resumable = resumable_;
      counts = counts_;
    }
    Answer(context_, broadcast_.origin, ClosingMessage(broadcast_.kind, reason, allHandedOut, counts, resumable));
    Log(RunEndLine(texts.word, counts.sent, counts.givenUp, counts.stopped, counts.failed, Now() - startedAt_,
                   report_.ok(), report_.path()));
  } catch (...) {
    // Out of memory: the master and the log miss the end, the run still leaves.
  }
  context_.Broadcasts().Remove(this);
  std::lock_guard<Mutex> lock(mutex_);
  reported_ = true;
  changed_.NotifyAll();
}

bool BroadcastRun::Stop(StopReason reason) {
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (stopReason_ != StopReason::kNone || finished_) return false;
    stopReason_ = reason;
    changed_.NotifyAll();
  }
  stopSignal_.Set();
  context_.Broadcasts().workers().Wake();  // a dispatcher waiting for a worker slot
  report_.Flush();
  return true;
}

bool BroadcastRun::Stopped() const {
  std::lock_guard<Mutex> lock(mutex_);
  return stopReason_ != StopReason::kNone;
}

bool BroadcastRun::WaitUntilFinished(std::uint32_t milliseconds) const {
  const std::int64_t deadline = MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000;
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    if (finished_ && reported_) return true;
    const std::int64_t left = deadline - MonotonicMicroseconds();
    if (left <= 0) return false;
    changed_.WaitFor(lock, static_cast<std::uint32_t>((left + 999) / 1000));
  }
}

std::size_t BroadcastRun::SentCount() const {
  std::lock_guard<Mutex> lock(mutex_);
  return counts_.sent;
}

std::string BroadcastRun::StatusLine() const {
  std::size_t sent, resends, givenUp;
  {
    std::lock_guard<Mutex> lock(mutex_);
    sent = counts_.sent;
    resends = resends_;
    givenUp = counts_.givenUp;
  }
  return tovrel::StatusLine(TextsOf(broadcast_.kind).word, sent, size(), resends, givenUp, ElapsedSeconds(),
                            Interval());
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
  Log(ProgressLine(TextsOf(broadcast_.kind).word, sent, remaining, resends, givenUp, Interval()));
}

void BroadcastRun::Log(const std::string& line) const { context_.Host().Log(line); }

std::string BroadcastRun::Interval() const {
  const Pacer& pacer = context_.Broadcasts().pacer();
  return IntervalText(pacer.IntervalMilliseconds(), pacer.Widened());
}

std::int64_t BroadcastRun::ElapsedSeconds() const { return (Now() - startedAt_) / kMicrosecondsPerSecond; }

}  // namespace tovrel
