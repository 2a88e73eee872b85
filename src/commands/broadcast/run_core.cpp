#include "commands/broadcast/run_core.h"

#include <mutex>

#include "platform/clock.h"

namespace tovrel {

RunCore::RunCore(CommandContext& context, Shape shape, BroadcastKind kind, ReplyTo origin)
    : context_(context), shape_(shape), kind_(kind), origin_(std::move(origin)) {}

bool RunCore::Stop(StopReason reason) {
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (stopReason_ != StopReason::kNone || finished_) return false;
    stopReason_ = reason;
    changed_.NotifyAll();
  }
  stopSignal_.Set();
  AfterStop();
  return true;
}

void RunCore::RaiseStopSignal() {
  stopSignal_.Set();
  AfterStop();
}

bool RunCore::Stopped() const {
  std::lock_guard<Mutex> lock(mutex_);
  return stopReason_ != StopReason::kNone;
}

void RunCore::EndQuietly() {
  std::lock_guard<Mutex> lock(mutex_);
  quiet_ = true;
}

bool RunCore::Quiet() const {
  std::lock_guard<Mutex> lock(mutex_);
  return quiet_;
}

void RunCore::MarkFinished() {
  std::lock_guard<Mutex> lock(mutex_);
  told_ = true;
  changed_.NotifyAll();
}

bool RunCore::WaitUntilFinished(std::uint32_t milliseconds) const {
  const std::int64_t deadline = MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000;
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    if (told_) return true;
    const std::int64_t left = deadline - MonotonicMicroseconds();
    if (left <= 0) return false;
    changed_.WaitFor(lock, static_cast<std::uint32_t>((left + 999) / 1000));
  }
}

}  // namespace tovrel
