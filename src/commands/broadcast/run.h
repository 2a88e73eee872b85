// BroadcastRun: one broadcast under way, from its start message until every
// target has a result: its progress, its stop, its log lines, its delivery
// report and its one closing message.
//
// The run owns its broadcast (broadcast.h), the value every send reads.
//
// Each target ends with one result, recorded once (one report row each):
//   已发送  a reply other than the rate-limit answer came back;
//   放弃    still the rate-limit answer after the retry limit, counted from
//           the target's first attempt;
//   已停止  the broadcast was stopped before the target was sent;
//   失败    the platform refused it (a reply with a non-zero "code" that is
//           not the rate-limit answer, send_reply.h), or the plug-in could
//           not send it (no thread, out of memory).
// Whoever sends to a target (the dispatching thread in plain-text mode, the
// target's worker in Markdown mode) brackets every attempt with BeginAttempt
// and EndAttempt; the dispatcher hands each target out in order and records
// what it never handed out.
//
// Stopping ("停止群发", Disable and Uninit, or the platform refusing:
// kGiveUpsThatStop targets given up with no target sent in between, see
// schedule.h) raises the stop signal (run_core.h). The run is finished once
// every target has its result and the dispatcher is done. Then, and only
// then, the chat of the command hears the closing message that
// ClosingMessage (ending.h) decides, the log gets the end line, the archive
// (archive.h) hears how many targets are left, and the run leaves the
// registry.
//
// Open records the broadcast in the archive before the first send: a new
// broadcast's report, number and job, a resume's report of its own. A new
// broadcast that cannot keep its records still runs, and cannot be resumed;
// a resume whose report cannot be made does not run at all (the caller
// refuses). A row that cannot be written marks the broadcast not resumable
// at once, and the closing message and the end line say so.
//
// Time is the context's clock (CommandContext::System).
//
// Thread-safe: every member may be called from any thread. The context must
// outlive the run (the plug-in's state does).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "commands/broadcast/archive.h"
#include "commands/broadcast/broadcast.h"
#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/ending.h"
#include "commands/broadcast/run_core.h"
#include "commands/broadcast/send_reply.h"
#include "commands/broadcast_limits.h"
#include "commands/command_context.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/locks.h"

namespace tovrel {

class BroadcastRun final : public RunCore {
 public:
  BroadcastRun(CommandContext& context, Broadcast broadcast, BroadcastLimits limits);

  const Broadcast& broadcast() const { return broadcast_; }
  std::size_t size() const { return broadcast_.targets.size(); }
  const std::string& target(std::size_t index) const { return broadcast_.targets[index]; }

  // Records the broadcast in the archive and writes the start line. For a
  // resume, not ok when its report cannot be made: it must not run then.
  ArchiveStatus Open();
  // True when "继续群发" can finish the broadcast. Known once Open has run.
  bool Resumable() const;

  // --- Sending to target `index` ---------------------------------------------
  // False when the run is stopped: no attempt may begin.
  bool BeginAttempt(std::size_t index);
  // The reply of the attempt. True when the target has its result now (the
  // row is written); false when the send is to be repeated at the pacer's
  // next free turn.
  bool EndAttempt(std::size_t index, const SendReply& reply);
  std::uint32_t Attempts(std::size_t index) const;
  // A result no reply decided: stopped before or between attempts, failed.
  void Complete(std::size_t index, TargetResult result);
  // Complete(kFailed), and a log line naming the target and why.
  void Fail(std::size_t index, const std::string& why);

  // --- Dispatching -------------------------------------------------------------
  // The dispatcher is done; allHandedOut: it ran through every target.
  // Never throws (it may run while an exception unwinds).
  void EndDispatch(bool allHandedOut) noexcept;

  // --- Progress ------------------------------------------------------------------
  std::size_t SentCount() const;
  // "发群聊：已发送X/N个，限流重发R次，放弃G个，用时M分S秒，当前间隔20毫秒，
  // 实际每秒发送14.0个，预计还需11分52秒": the rate is the targets finished
  // over the last kRateWindowSeconds, and the time left the rest at that rate.
  std::string StatusLine() const override;
  // A progress line for the log when 10 s have passed since the last.
  void MaybeLogProgress();
  // The report's path, and whether every row so far was written.
  std::string ReportPath() const { return report_.path(); }
  bool ReportOk() const { return report_.ok(); }

 private:
  struct TargetState {
    std::uint32_t attempts = 0;
    std::uint32_t rateLimited = 0;
    std::int64_t firstAttemptAt = 0;  // the clock's microseconds
    LocalDateTime startedAt;
    LocalDateTime endedAt;
    std::u16string message;
    std::string messageId;
    bool done = false;
  };

  void AfterStop() override;
  // A row could not be written: marks the broadcast not resumable (the
  // archive and the log hear of it once). Nothing when it was not resumable.
  void NoteLostRows();
  std::uint64_t Number() const;
  // Counts the result of a target. REQUIRES: mutex_ held, the target not done.
  void CountResult(TargetState& state, TargetResult result);
  // Writes the target's row, and finishes the run when it was the last.
  void AfterResult(std::size_t index, TargetResult result);
  // REQUIRES: mutex_ held. True when the run has just become finished.
  bool BecomesFinished();
  // REQUIRES: the caller holds a reference to the run (the registry lets
  // go of its own here).
  void Finish() noexcept;
  void Log(const std::string& line) const;
  std::int64_t ElapsedSeconds() const;
  // The pacer's interval, as the status and progress lines say it.
  std::string Interval() const;
  std::int64_t Now() const;

  const Broadcast broadcast_;
  const BroadcastLimits limits_;
  const std::int64_t startedAt_;  // the clock's microseconds

  std::vector<TargetState> states_;
  RunCounts counts_;
  // When targets got their results, over the last kRateWindowSeconds: the
  // run's own rate, whatever slows it (the pace, the platform's replies).
  std::deque<std::int64_t> resultTimes_;
  std::size_t resends_ = 0;
  std::uint32_t givenUpInARow_ = 0;
  std::int64_t lastProgressAt_;
  bool dispatchEnded_ = false;
  bool allHandedOut_ = false;

  DeliveryReport report_;
  // Set by Open: the broadcast's number in the archive, and whether (and
  // why not) it can be resumed.
  std::uint64_t number_ = 0;
  bool resumable_ = false;
  ArchiveStatus notResumable_;
};

}  // namespace tovrel
