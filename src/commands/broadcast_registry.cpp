/*
 * Keeps the list of running broadcasts under one mutex, sharing ownership of each run.
 */
#include "commands/broadcast_registry.h"

#include <algorithm>
#include <mutex>

#include "commands/broadcast_run.h"

namespace tovrel {

void BroadcastRegistry::Add(std::shared_ptr<BroadcastRun> run) {
  std::lock_guard<Mutex> lock(mutex_);
  runs_.push_back(std::move(run));
}

void BroadcastRegistry::Remove(const BroadcastRun* run) noexcept {
  // Locals are destroyed in reverse order, so declaring this before the lock lets a last reference
  // run its destructor with mutex_ free.
  std::shared_ptr<BroadcastRun> leaving;  // released after the lock
  std::lock_guard<Mutex> lock(mutex_);
  const auto it = std::find_if(runs_.begin(), runs_.end(), [run](const auto& r) { return r.get() == run; });
  // Removing an unregistered run does nothing.
  if (it == runs_.end()) return;
  leaving = std::move(*it);
  runs_.erase(it);
}

std::vector<std::shared_ptr<BroadcastRun>> BroadcastRegistry::Running() const {
  std::lock_guard<Mutex> lock(mutex_);
  return runs_;
}

}  // namespace tovrel
