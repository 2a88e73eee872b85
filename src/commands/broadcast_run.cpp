/*
 * Tracks one broadcast while its dispatcher and workers act on it: attempts and result per target,
 * the overall counts, the stop reason and the end. After Begin, a send is bracketed by
 * BeginAttempt and EndAttempt; Complete and Fail record a result directly. Each result is counted
 * once under mutex_ and reported after the lock is released. The run ends when dispatch has ended
 * and every target has a result, and the caller that brings this about runs Finish, which leaves
 * the registry and wakes the waiters.
 */
#include "commands/broadcast_run.h"

#include <mutex>

#include "commands/broadcast_registry.h"
#include "commands/command_words.h"
#include "hostapi/host_api.h"
#include "platform/codepage.h"

namespace tovrel {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kProgressEveryMicroseconds = 10 * kMicrosecondsPerSecond;

// The report's words for a result (UTF-8).
std::string ResultText(TargetResult result) {
  switch (result) {
    case TargetResult::kSent: return WideToUtf8(u"已发送");
    case TargetResult::kGivenUp: return WideToUtf8(u"放弃");
    case TargetResult::kStopped: return WideToUtf8(u"已停止");
    case TargetResult::kFailed: return WideToUtf8(u"失败");
  }
  return {};
}

std::string Count(std::size_t n) { return std::to_string(n); }

}  // namespace

// targets_ must be declared before states_, and startedAt_ before lastProgressAt_, because members
// are initialised in declaration order and the later ones read the earlier.
BroadcastRun::BroadcastRun(CommandContext& context, BroadcastKind kind, SendMode mode, TargetList targets,
                           BroadcastLimits limits, std::string originGroup, std::string originMessage)
    : context_(context),
      kind_(kind),
      mode_(mode),
      targets_(std::move(targets)),
      limits_(limits),
      originGroup_(std::move(originGroup)),
      originMessage_(std::move(originMessage)),
      startedAt_(MonotonicMicroseconds()),
      states_(targets_.size()),
      lastProgressAt_(startedAt_) {}

void BroadcastRun::Begin(const std::string& templateId) {
  const KindTexts texts = TextsOf(kind_);
  report_.Open(context_.DataFolder(), LocalNow(), texts.word);
  Log(std::string(texts.word) + "开始：共" + Count(size()) + texts.unit + "，发送模式" + SendModeText(mode_) +
      "，模版ID：" + (templateId.empty() ? std::string("（空）") : templateId));
  if (!report_.ok()) Log(std::string(texts.word) + "：群发记录无法写入（" + report_.path() + "），群发照常进行");
}

// Asks leave to send and, if granted, counts the attempt. False means the run is stopped or the
// target already has a result, so nothing may be sent.
bool BroadcastRun::BeginAttempt(std::size_t index) {
  const std::int64_t now = MonotonicMicroseconds();
  const LocalDateTime local = LocalNow();
  std::lock_guard<Mutex> lock(mutex_);
  TargetState& state = states_[index];
  if (stopReason_ != StopReason::kNone || state.done) return false;
  // The first attempt starts the clock for the retry limit; later ones leave it alone and count as
  // resends.
  if (state.attempts == 0) {
    state.firstAttemptAt = now;
    state.startedAt = local;
  } else {
    ++resends_;
  }
  ++state.attempts;
  return true;
}

// Returns true when the target is settled and false when it must be sent again.
bool BroadcastRun::EndAttempt(std::size_t index, const SendReply& reply) {
  const std::int64_t now = MonotonicMicroseconds();
  const LocalDateTime local = LocalNow();
  TargetResult result;
  bool refusing = false;
  {
    std::lock_guard<Mutex> lock(mutex_);
    TargetState& state = states_[index];
    if (state.done) return true;  // recorded already (its dispatcher failed)
    state.endedAt = local;
    state.message = reply.message;
    // Any reply that is not a rate limit counts as sent, whatever its message says.
    if (!reply.rateLimited) {
      result = TargetResult::kSent;
    } else {
      ++state.rateLimited;
      // Measured from the first attempt, not the latest: with a limit of 300, a refusal after 299
      // s is retried and one after 300 s gives up. The limit is tested before the stop reason, so
      // an expired target is given up even in a stopped run.
      if (now - state.firstAttemptAt >= static_cast<std::int64_t>(limits_.retryLimitSeconds) * kMicrosecondsPerSecond) {
        result = TargetResult::kGivenUp;
        // CountResult has not yet counted this target, hence the + 1.
        refusing = givenUpInARow_ + 1 >= kGiveUpsThatStop && stopReason_ == StopReason::kNone;
      } else if (stopReason_ != StopReason::kNone) {
        result = TargetResult::kStopped;
      } else {
        return false;  // to be sent again
      }
    }
    CountResult(state, result);
  }
  // Stop locks mutex_ itself, so it is called after the block above. It returns true for one
  // caller only, which keeps the log line from being repeated.
  if (refusing && Stop(StopReason::kPlatformRefusing)) {
    Log(std::string(TextsOf(kind_).word) + "中止：平台持续限流，连续放弃" + Count(kGiveUpsThatStop) +
        "个目标，其余目标不再发送");
  }
  AfterResult(index, result);
  return true;
}

std::uint32_t BroadcastRun::Attempts(std::size_t index) const {
  std::lock_guard<Mutex> lock(mutex_);
  return states_[index].attempts;
}

// The first result stands: a second call for the same target changes no count and adds no report
// row.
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
  Log(std::string(TextsOf(kind_).word) + "：目标" + targets_[index] + why + "，记为失败");
  Complete(index, TargetResult::kFailed);
}

// The caller must hold mutex_ and have checked that the target is not done, or completed_ would
// count it twice.
void BroadcastRun::CountResult(TargetState& state, TargetResult result) {
  state.done = true;
  ++completed_;
  switch (result) {
    case TargetResult::kSent:
      ++sent_;
      // Only a sent target breaks the series of give-ups; stopped and failed ones leave it as it
      // is.
      givenUpInARow_ = 0;
      break;
    case TargetResult::kGivenUp:
      ++givenUp_;
      ++givenUpInARow_;
      break;
    case TargetResult::kStopped: ++stopped_; break;
    case TargetResult::kFailed: ++failed_; break;
  }
  changed_.NotifyAll();
}

// Call without mutex_ held, once the result is counted: it takes the lock itself and writes the
// report outside it.
void BroadcastRun::AfterResult(std::size_t index, TargetResult result) {
  ReportRow row;
  {
    std::lock_guard<Mutex> lock(mutex_);
    const TargetState& state = states_[index];
    row.attempts = state.attempts;
    row.rateLimited = state.rateLimited;
    row.reply = WideToUtf8(state.message);
    // A target that was never attempted has no times, so its row keeps them empty.
    if (state.attempts > 0) {
      row.startedAt = FormatReportTime(state.startedAt);
      row.endedAt = FormatReportTime(state.endedAt);
    }
  }
  row.target = WideToUtf8(GbkToWide(targets_[index]));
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

bool BroadcastRun::HandOut() {
  std::lock_guard<Mutex> lock(mutex_);
  return stopReason_ == StopReason::kNone;
}

// Must be called even when dispatch breaks off, since the run cannot finish before it. If the
// workers were quicker, the end of the run falls to this call.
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

// The caller must hold mutex_. It returns true just once, so Finish runs once. With no targets, 0
// < 0 is false and the run finishes as soon as dispatch ends.
bool BroadcastRun::BecomesFinished() {
  if (finished_ || !dispatchEnded_ || completed_ < targets_.size()) return false;
  finished_ = true;  // the waiters hear of it once Finish is done
  return true;
}

void BroadcastRun::Finish() noexcept {
  try {
    const KindTexts texts = TextsOf(kind_);
    StopReason reason;
    bool allHandedOut;
    std::size_t sent, givenUp, stopped, failed;
    {
      std::lock_guard<Mutex> lock(mutex_);
      reason = stopReason_;
      allHandedOut = allHandedOut_;
      sent = sent_;
      givenUp = givenUp_;
      stopped = stopped_;
      failed = failed_;
    }
    const std::string ofAll = Count(sent) + "/" + Count(size()) + texts.unit;
    if (reason == StopReason::kPlatformRefusing) {
      context_.Host().SendGroupMessage(originGroup_, std::string(kGroupReplyLead) + kRunRefusedPrefix + ofAll, {},
                                       originMessage_);
    } else if (reason == StopReason::kByMaster && !allHandedOut) {
      context_.Host().SendGroupMessage(originGroup_, std::string(kGroupReplyLead) + kRunStoppedPrefix + ofAll, {},
                                       originMessage_);
    }
    Log(std::string(texts.word) + "结束：已发送" + Count(sent) + "个，放弃" + Count(givenUp) + "个，已停止" +
        Count(stopped) + "个，失败" + Count(failed) + "个，用时" + Elapsed() +
        (report_.ok() ? "，记录：" : "，记录未能写入：") + report_.path());
  } catch (...) {
    // Out of memory: the master and the log miss the end, the run still leaves.
  }
  // This drops the registry's reference, so the caller must hold its own for the lines below.
  // Leaving comes before reported_ is set, so a waiter that wakes no longer finds the run
  // registered.
  context_.Broadcasts().Remove(this);
  std::lock_guard<Mutex> lock(mutex_);
  reported_ = true;
  changed_.NotifyAll();
}

bool BroadcastRun::Stop(StopReason reason) {
  {
    std::lock_guard<Mutex> lock(mutex_);
    // The first reason wins, and a finished run can no longer be stopped.
    if (stopReason_ != StopReason::kNone || finished_) return false;
    stopReason_ = reason;
    changed_.NotifyAll();
  }
  stopSignal_.Set();
  context_.Broadcasts().workers().Wake();  // a dispatcher waiting for a worker slot
  return true;
}

bool BroadcastRun::Stopped() const {
  std::lock_guard<Mutex> lock(mutex_);
  return stopReason_ != StopReason::kNone;
}

// Waits for Finish to be done, not just for the last result, and returns false at the deadline.
// The loop is needed because each counted result also wakes it.
bool BroadcastRun::WaitUntilFinished(std::uint32_t milliseconds) const {
  const std::int64_t deadline = MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000;
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    if (finished_ && reported_) return true;
    const std::int64_t left = deadline - MonotonicMicroseconds();
    if (left <= 0) return false;
    // Rounded up to whole milliseconds: 1500 us left waits 2 ms, and 1 us waits 1 ms where
    // rounding down would spin on waits of zero.
    changed_.WaitFor(lock, static_cast<std::uint32_t>((left + 999) / 1000));
  }
}

std::size_t BroadcastRun::SentCount() const {
  std::lock_guard<Mutex> lock(mutex_);
  return sent_;
}

// The three counts are copied under one lock, so they belong to the same moment.
std::string BroadcastRun::StatusLine() const {
  std::size_t sent, resends, givenUp;
  {
    std::lock_guard<Mutex> lock(mutex_);
    sent = sent_;
    resends = resends_;
    givenUp = givenUp_;
  }
  return std::string(TextsOf(kind_).word) + "：已发送" + Count(sent) + "/" + Count(size()) + "个，限流重发" +
         Count(resends) + "次，放弃" + Count(givenUp) + "个，用时" + Elapsed();
}

// Driven by results, not by a timer: while no target is settled, no line appears.
void BroadcastRun::MaybeLogProgress() {
  std::size_t sent, remaining, resends, givenUp;
  {
    std::lock_guard<Mutex> lock(mutex_);
    const std::int64_t now = MonotonicMicroseconds();
    if (finished_ || now - lastProgressAt_ < kProgressEveryMicroseconds) return;
    // Moved on under the lock, so that of several workers arriving together only one logs.
    lastProgressAt_ = now;
    sent = sent_;
    remaining = targets_.size() - completed_;
    resends = resends_;
    givenUp = givenUp_;
  }
  Log(std::string(TextsOf(kind_).word) + "进度：已发送" + Count(sent) + "个，剩余" + Count(remaining) + "个，限流重发" +
      Count(resends) + "次，放弃" + Count(givenUp) + "个");
}

void BroadcastRun::Log(const std::string& line) const { context_.Host().Log(line); }

// Minutes are not folded into hours: 125 s gives 2 and 5, 3700 s gives 61 and 40.
std::string BroadcastRun::Elapsed() const {
  const std::int64_t seconds = (MonotonicMicroseconds() - startedAt_) / kMicrosecondsPerSecond;
  return Count(static_cast<std::size_t>(seconds / 60)) + "分" + Count(static_cast<std::size_t>(seconds % 60)) + "秒";
}

}  // namespace tovrel
