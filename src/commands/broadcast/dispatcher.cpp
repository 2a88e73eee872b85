#include "commands/broadcast/dispatcher.h"

#include <string>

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

constexpr std::int64_t kPauseBetweenTargetsUs = std::int64_t{kPauseBetweenTargetsMs} * 1000;

class Dispatcher {
 public:
  explicit Dispatcher(std::shared_ptr<BroadcastRun> run)
      : run_(std::move(run)), context_(run_->context()), system_(context_.System()) {}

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
  void Pause() { system_.PauseUntil(system_.NowMicroseconds() + kPauseBetweenTargetsUs); }

  bool SendPlainTexts() {
    for (; next_ < run_->size(); ++next_) {
      Pause();
      if (run_->Stopped()) return false;
      SendPlainText(next_);
      run_->MaybeLogProgress();
    }
    return true;
  }

  // One target from this thread: a rate-limit answer repeats the send after
  // the retry schedule's wait (the first repeat at once), until the target
  // has its result.
  void SendPlainText(std::size_t index) {
    const Broadcast& broadcast = run_->broadcast();
    const HostApi& host = context_.Host();
    const std::string& target = run_->target(index);
    for (;;) {
      if (!run_->BeginAttempt(index)) {
        run_->Complete(index, TargetResult::kStopped);
        return;
      }
      const std::string reply = broadcast.kind == BroadcastKind::kGroups
                                    ? host.SendGroupMessage(target, broadcast.plainText, {}, {})
                                    : host.SendPrivateMessage(target, broadcast.plainText, {}, {});
      if (run_->EndAttempt(index, ReadSendReply(reply))) return;
      const std::uint32_t wait = RetryWaitMs(SendMode::kPlainText, run_->Attempts(index));
      if (wait > 0) system_.Wait(wait, run_->stopSignal(), false);
    }
  }

  // The pause before a worker's start counts from the previous worker's
  // start; a start that waited for a free worker slot sets the pace from
  // there.
  bool StartWorkers() {
    std::int64_t startedAt = -1;
    for (; next_ < run_->size(); ++next_) {
      if (startedAt >= 0) {
        system_.PauseUntil(startedAt + kPauseBetweenTargetsUs);
      } else {
        Pause();
      }
      if (!StartWorker(next_, startedAt)) return false;
      run_->MaybeLogProgress();
    }
    return true;
  }

  // Starts the worker of one target. False when the run was stopped before
  // it started; true when it started, or when no thread could be had for
  // kThreadStartPatienceMs (the target then failed).
  bool StartWorker(std::size_t index, std::int64_t& startedAt) {
    WorkerSlots& slots = context_.Broadcasts().workers();
    const std::uint32_t limit = context_.Limits().maxWorkers;
    std::int64_t firstRefusal = -1;
    for (;;) {
      const std::uint64_t slot = slots.Acquire(limit, [this] { return run_->Stopped(); });
      if (slot == 0) return false;
      if (run_->Stopped()) {
        slots.Cancel(slot);
        return false;
      }
      startedAt = system_.NowMicroseconds();
      bool started = false;
      try {
        started = StartBroadcastWorker(run_, index, slot);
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
      Pause();
    }
  }

  void CompleteFrom(std::size_t first, TargetResult result) {
    for (std::size_t i = first; i < run_->size(); ++i) run_->Complete(i, result);
  }

  const std::shared_ptr<BroadcastRun> run_;
  CommandContext& context_;
  Env& system_;
  std::size_t next_ = 0;  // the first target not yet handed out
};

}  // namespace

bool DispatchTargets(const std::shared_ptr<BroadcastRun>& run) { return Dispatcher(run).Run(); }

}  // namespace tovrel
