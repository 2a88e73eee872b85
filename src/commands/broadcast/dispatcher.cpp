#include "commands/broadcast/dispatcher.h"

#include <string>

#include "commands/broadcast/pacer.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/schedule.h"
#include "commands/broadcast/send_reply.h"
#include "commands/broadcast/worker.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/env.h"

namespace tovrel {
namespace {

constexpr std::int64_t kShortestIntervalUs = std::int64_t{kShortestIntervalMs} * 1000;

class Dispatcher {
 public:
  explicit Dispatcher(std::shared_ptr<BroadcastRun> run)
      : run_(std::move(run)),
        context_(run_->context()),
        system_(context_.System()),
        pacer_(context_.Broadcasts().pacer()) {}

  bool Run() {
    try {
      const bool all = run_->broadcast().mode == SendMode::kPlainText ? SendPlainTexts() : StartWorkers();
      if (!all) CompleteFrom(next_, TargetResult::kStopped);
      return all;
    } catch (...) {
      CompleteFrom(next_, TargetResult::kFailed);
      throw;
    }
  }

 private:
  // The first target's turn comes no sooner than the pace after the start.
  std::int64_t AfterAPause() { return system_.NowMicroseconds() + kShortestIntervalUs; }

  bool SendPlainTexts() {
    for (; next_ < run_->size(); ++next_) {
      const Turn turn = pacer_.TakeFirst(system_, AfterAPause(), run_->stopSignal(), WindowMessages::kLeave);
      if (!turn || run_->Stopped()) return false;
      SendPlainText(next_, turn);
      run_->MaybeLogProgress();
    }
    return true;
  }

  // One target from this thread: a rate-limit answer repeats the send at
  // the pacer's next free turn, until the target has its result.
  void SendPlainText(std::size_t index, Turn turn) {
    const Broadcast& broadcast = run_->broadcast();
    const HostApi& host = context_.Host();
    const std::string& target = run_->target(index);
    for (;;) {
      if (!turn || !run_->BeginAttempt(index)) {
        run_->Complete(index, TargetResult::kStopped);
        return;
      }
      const std::string reply = KindOf(broadcast.kind).sendText(host, target, broadcast.plainText);
      const SendReply read = ReadSendReply(reply);
      pacer_.RecordAnswer(turn, read.rateLimited, system_.NowMicroseconds());
      if (run_->EndAttempt(index, read)) return;
      turn = pacer_.TakeRetry(system_, run_->stopSignal(), WindowMessages::kLeave);
    }
  }

  // The first worker's turn comes no sooner than the pace after the start;
  // after that the pacer's interval from the previous turn is the pace.
  bool StartWorkers() {
    std::int64_t notBefore = AfterAPause();
    for (; next_ < run_->size(); ++next_) {
      if (!StartWorker(next_, notBefore)) return false;
      notBefore = 0;
      run_->MaybeLogProgress();
    }
    return true;
  }

  // Starts the worker of one target, at a turn, in a free worker slot.
  // False when the run was stopped before it started; true when it started,
  // or when no thread could be had for kThreadStartPatienceMs (the target
  // then failed).
  bool StartWorker(std::size_t index, std::int64_t notBefore) {
    WorkerSlots& slots = context_.Broadcasts().workers();
    const std::uint32_t limit = context_.Limits().maxWorkers;
    std::int64_t firstRefusal = -1;
    for (;;) {
      const std::uint64_t slot = slots.Acquire(limit, [this] { return run_->Stopped(); });
      if (slot == 0) return false;
      // The turn after the slot: a turn taken before a long wait for a slot
      // would be spent by then.
      const Turn turn = pacer_.TakeFirst(system_, notBefore, run_->stopSignal(), WindowMessages::kLeave);
      if (!turn || run_->Stopped()) {
        slots.Cancel(slot);
        return false;
      }
      bool started = false;
      try {
        started = StartBroadcastWorker(run_, index, slot, turn);
      } catch (...) {
        slots.Cancel(slot);  // out of memory before a thread was made: the slot is free again
        throw;
      }
      if (started) return true;
      slots.Cancel(slot);
      const std::int64_t now = system_.NowMicroseconds();
      if (firstRefusal < 0) firstRefusal = now;
      if (now - firstRefusal >= std::int64_t{kThreadStartPatienceMs} * 1000) {
        run_->Fail(index, kNoThreadWhy);
        return true;
      }
    }
  }

  void CompleteFrom(std::size_t first, TargetResult result) {
    for (std::size_t i = first; i < run_->size(); ++i) run_->Complete(i, result);
  }

  const std::shared_ptr<BroadcastRun> run_;
  CommandContext& context_;
  Env& system_;
  Pacer& pacer_;
  std::size_t next_ = 0;  // the first target not yet handed out
};

}  // namespace

bool DispatchTargets(const std::shared_ptr<BroadcastRun>& run) { return Dispatcher(run).Run(); }

}  // namespace tovrel
