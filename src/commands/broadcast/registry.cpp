#include "commands/broadcast/registry.h"

#include <algorithm>
#include <mutex>

#include "commands/broadcast/recall.h"
#include "commands/broadcast/run.h"
#include "platform/clock.h"
#include "platform/threads.h"

namespace tovrel {
namespace {

// How often a wait for the workers looks again (their ends are told to their
// slots, not to the registry).
constexpr std::uint32_t kIdleCheckMs = 10;

}  // namespace

BroadcastRegistry::Admitted BroadcastRegistry::Admit(std::shared_ptr<RunCore> run, Admission admission) {
  std::lock_guard<Mutex> lock(mutex_);
  if (!open_) return Admitted::kClosed;
  const auto busy = [&](const std::shared_ptr<RunCore>& other) {
    switch (admission) {
      case Admission::kBroadcast: return other->shape() == RunCore::Shape::kBroadcast && other->kind() == run->kind();
      case Admission::kResume: return true;
      case Admission::kRecall: return other->shape() == RunCore::Shape::kRecall;
    }
    return true;
  };
  if (std::any_of(runs_.begin(), runs_.end(), busy)) return Admitted::kBusy;
  runs_.push_back(std::move(run));
  return Admitted::kYes;
}

void BroadcastRegistry::Withdraw(const RunCore* run) noexcept { Remove(run); }

void BroadcastRegistry::Remove(const RunCore* run) noexcept {
  std::shared_ptr<RunCore> leaving;  // released after the lock
  std::lock_guard<Mutex> lock(mutex_);
  const auto it = std::find_if(runs_.begin(), runs_.end(), [run](const auto& r) { return r.get() == run; });
  if (it == runs_.end()) return;
  leaving = std::move(*it);
  runs_.erase(it);
  changed_.NotifyAll();
}

std::vector<std::shared_ptr<RunCore>> BroadcastRegistry::Running() const {
  std::lock_guard<Mutex> lock(mutex_);
  return runs_;
}

std::vector<std::shared_ptr<BroadcastRun>> BroadcastRegistry::Broadcasts() const {
  std::vector<std::shared_ptr<BroadcastRun>> broadcasts;
  for (const std::shared_ptr<RunCore>& run : Running()) {
    if (run->shape() == RunCore::Shape::kBroadcast) broadcasts.push_back(std::static_pointer_cast<BroadcastRun>(run));
  }
  return broadcasts;
}

std::shared_ptr<RecallRun> BroadcastRegistry::Recall() const {
  for (const std::shared_ptr<RunCore>& run : Running()) {
    if (run->shape() == RunCore::Shape::kRecall) return std::static_pointer_cast<RecallRun>(run);
  }
  return nullptr;
}

void BroadcastRegistry::Open() {
  std::lock_guard<Mutex> lock(mutex_);
  open_ = true;
}

void BroadcastRegistry::Close() {
  std::lock_guard<Mutex> lock(mutex_);
  open_ = false;
}

bool BroadcastRegistry::IsOpen() const {
  std::lock_guard<Mutex> lock(mutex_);
  return open_;
}

void BroadcastRegistry::Enter() {
  std::lock_guard<Mutex> lock(mutex_);
  inside_.push_back(CurrentThreadId());
}

void BroadcastRegistry::Leave() noexcept {
  std::lock_guard<Mutex> lock(mutex_);
  const auto it = std::find(inside_.begin(), inside_.end(), CurrentThreadId());
  if (it != inside_.end()) inside_.erase(it);
  changed_.NotifyAll();
}

BroadcastRegistry::CommandScope::CommandScope(BroadcastRegistry& registry) : registry_(registry) {
  std::lock_guard<Mutex> lock(registry_.mutex_);
  ++registry_.commands_;
  admitted_ = registry_.open_;
}

BroadcastRegistry::CommandScope::~CommandScope() {
  std::lock_guard<Mutex> lock(registry_.mutex_);
  --registry_.commands_;
  registry_.changed_.NotifyAll();
}

BroadcastRegistry::DispatchScope::DispatchScope(BroadcastRegistry& registry) : registry_(registry) {
  registry_.Enter();
  {
    std::lock_guard<Mutex> lock(registry_.mutex_);
    ++registry_.dispatchers_;
  }
  registry_.workers_.BeginDispatch();
}

BroadcastRegistry::DispatchScope::~DispatchScope() {
  registry_.workers_.EndDispatch();
  {
    std::lock_guard<Mutex> lock(registry_.mutex_);
    --registry_.dispatchers_;
  }
  registry_.Leave();
}

BroadcastRegistry::WorkerScope::WorkerScope(BroadcastRegistry& registry) : registry_(registry) { registry_.Enter(); }
BroadcastRegistry::WorkerScope::~WorkerScope() { registry_.Leave(); }

bool BroadcastRegistry::InsideLocked() const {
  return std::find(inside_.begin(), inside_.end(), CurrentThreadId()) != inside_.end();
}

bool BroadcastRegistry::IsInside() const {
  std::lock_guard<Mutex> lock(mutex_);
  return InsideLocked();
}

bool BroadcastRegistry::IdleLocked() const {
  return runs_.empty() && commands_ == 0 && dispatchers_ == 0 && inside_.empty() && workers_.Alive() == 0;
}

bool BroadcastRegistry::WaitUntilIdle(std::uint32_t milliseconds) const {
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (InsideLocked()) return false;
  }
  const std::int64_t deadline = MonotonicMicroseconds() + static_cast<std::int64_t>(milliseconds) * 1000;
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    if (IdleLocked()) return true;
    if (MonotonicMicroseconds() >= deadline) return false;
    changed_.WaitFor(lock, kIdleCheckMs);
  }
}

}  // namespace tovrel
