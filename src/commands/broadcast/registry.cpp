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

void BroadcastRegistry::Add(std::shared_ptr<BroadcastRun> run) {
  std::lock_guard<Mutex> lock(mutex_);
  runs_.push_back(std::move(run));
}

bool BroadcastRegistry::AddIfIdle(std::shared_ptr<BroadcastRun> run) {
  std::lock_guard<Mutex> lock(mutex_);
  if (!runs_.empty() || recall_ != nullptr) return false;
  runs_.push_back(std::move(run));
  return true;
}

bool BroadcastRegistry::AddRecall(std::shared_ptr<RecallRun> recall) {
  std::lock_guard<Mutex> lock(mutex_);
  if (recall_ != nullptr) return false;
  recall_ = std::move(recall);
  return true;
}

void BroadcastRegistry::RemoveRecall(const RecallRun* recall) noexcept {
  std::shared_ptr<RecallRun> leaving;  // released after the lock
  std::lock_guard<Mutex> lock(mutex_);
  if (recall_.get() != recall) return;
  leaving = std::move(recall_);
  changed_.NotifyAll();
}

std::shared_ptr<RecallRun> BroadcastRegistry::Recall() const {
  std::lock_guard<Mutex> lock(mutex_);
  return recall_;
}

void BroadcastRegistry::Remove(const BroadcastRun* run) noexcept {
  std::shared_ptr<BroadcastRun> leaving;  // released after the lock
  std::lock_guard<Mutex> lock(mutex_);
  const auto it = std::find_if(runs_.begin(), runs_.end(), [run](const auto& r) { return r.get() == run; });
  if (it == runs_.end()) return;
  leaving = std::move(*it);
  runs_.erase(it);
  changed_.NotifyAll();
}

std::vector<std::shared_ptr<BroadcastRun>> BroadcastRegistry::Running() const {
  std::lock_guard<Mutex> lock(mutex_);
  return runs_;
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

bool BroadcastRegistry::IdleLocked() const {
  return runs_.empty() && recall_ == nullptr && dispatchers_ == 0 && inside_.empty() && workers_.Alive() == 0;
}

bool BroadcastRegistry::WaitUntilIdle(std::uint32_t milliseconds) const {
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (std::find(inside_.begin(), inside_.end(), CurrentThreadId()) != inside_.end()) return false;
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
