// RunCore: what a broadcast's run (run.h) and a recall (recall.h) share: a
// list of targets worked through at a pace, a stop, a wait for the end, and
// a place in the registry (registry.h), which knows every run by this core.
//
// Stopping raises the stop signal: the run begins nothing after it, a wait
// between two targets wakes at once, what is in progress finishes. A run is
// finished once it has told its end; WaitUntilFinished waits for that.
// When the stop came from the chat of the command itself, the stop's answer
// tells the end there, and the run ends without its own closing message
// (EndQuietly).
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/broadcast/ending.h"
#include "commands/broadcast/kind.h"
#include "commands/reply_to.h"
#include "platform/event.h"
#include "platform/locks.h"

namespace tovrel {

class CommandContext;

class RunCore {
 public:
  enum class Shape { kBroadcast, kRecall };

  RunCore(CommandContext& context, Shape shape, BroadcastKind kind, ReplyTo origin);
  virtual ~RunCore() = default;
  RunCore(const RunCore&) = delete;
  RunCore& operator=(const RunCore&) = delete;

  Shape shape() const { return shape_; }
  BroadcastKind kind() const { return kind_; }
  const ReplyTo& origin() const { return origin_; }
  CommandContext& context() const { return context_; }

  // Stops the run; true when this call stopped it (not when it was stopped
  // or finished already).
  bool Stop(StopReason reason);
  bool Stopped() const;
  const Event& stopSignal() const { return stopSignal_; }
  // The end is told by whoever stopped it, not by the run.
  void EndQuietly();
  // True once the run is finished, waiting at most `milliseconds` (real time).
  bool WaitUntilFinished(std::uint32_t milliseconds) const;
  // "群发状态"'s line of it.
  virtual std::string StatusLine() const = 0;

 protected:
  // Called by Stop after the signal is raised, outside the lock.
  virtual void AfterStop() {}
  // Raises the signal for a stop whose reason was set under the lock (with
  // the count that caused it), and calls AfterStop.
  void RaiseStopSignal();
  // The run has told its end (or chose not to): waiters may go on.
  void MarkFinished();
  bool Quiet() const;

  CommandContext& context_;
  mutable Mutex mutex_;
  mutable ConditionVariable changed_;
  StopReason stopReason_ = StopReason::kNone;
  bool finished_ = false;  // every target has its result; no further Stop takes
  bool told_ = false;      // its end is told; WaitUntilFinished returns

 private:
  const Shape shape_;
  const BroadcastKind kind_;
  const ReplyTo origin_;
  bool quiet_ = false;
  Event stopSignal_;
};

}  // namespace tovrel
