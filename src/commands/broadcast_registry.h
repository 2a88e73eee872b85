// BroadcastRegistry: the broadcasts under way, and the worker threads of all
// of them.
//
// A broadcast is registered when it starts (after its start message) and
// leaves when every one of its targets has a result. "群发状态" and "停止群发"
// see the broadcasts registered at that moment; two or more may run at once.
// The worker limit (WorkerSlots) counts the threads of every broadcast
// together.
//
// One registry lives as long as the plug-in's state, which outlives every
// worker (each keeps the DLL loaded).
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <memory>
#include <vector>

#include "commands/worker_slots.h"
#include "platform/locks.h"

namespace tovrel {

class BroadcastRun;

class BroadcastRegistry {
 public:
  BroadcastRegistry() = default;
  BroadcastRegistry(const BroadcastRegistry&) = delete;
  BroadcastRegistry& operator=(const BroadcastRegistry&) = delete;

  void Add(std::shared_ptr<BroadcastRun> run);
  void Remove(const BroadcastRun* run) noexcept;
  // The broadcasts under way, in the order they started.
  std::vector<std::shared_ptr<BroadcastRun>> Running() const;

  WorkerSlots& workers() { return workers_; }

 private:
  mutable Mutex mutex_;
  std::vector<std::shared_ptr<BroadcastRun>> runs_;
  WorkerSlots workers_;
};

}  // namespace tovrel
