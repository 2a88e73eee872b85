// BroadcastRegistry: the broadcasts under way, and the threads inside them.
//
// A broadcast is registered when it starts (after its start message) and
// leaves when every one of its targets has a result and its dispatcher is
// done. "群发状态" and "停止群发" see the broadcasts registered at that
// moment; two or more may run at once. The worker limit (WorkerSlots) counts
// the threads of every broadcast together, and every send of every broadcast
// takes its turn from the one pacer (pacer.h).
//
// The threads of a broadcast are its dispatcher (a host thread, for as long
// as its DispatchScope lives) and its workers (each from its slot until its
// thread has ended); a recall has a thread of its own (a WorkerScope).
// Disable and Uninit stop every broadcast and recall and then wait for all
// of them with WaitUntilIdle, so that none is left in the plug-in's code
// when the host unloads it.
//
// One registry lives as long as the plug-in's state, which outlives every
// thread that uses it: workers and dispatchers keep the DLL loaded
// (platform/threads.h).
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "commands/broadcast/pacer.h"
#include "commands/broadcast/worker_slots.h"
#include "platform/locks.h"

namespace tovrel {

class BroadcastRun;
class RecallRun;

class BroadcastRegistry {
 public:
  BroadcastRegistry() = default;
  BroadcastRegistry(const BroadcastRegistry&) = delete;
  BroadcastRegistry& operator=(const BroadcastRegistry&) = delete;

  void Add(std::shared_ptr<BroadcastRun> run);
  // Adds the run only when no broadcast and no recall is under way; false
  // when one is ("继续群发" must not run beside them).
  bool AddIfIdle(std::shared_ptr<BroadcastRun> run);
  void Remove(const BroadcastRun* run) noexcept;
  // The broadcasts under way, in the order they started.
  std::vector<std::shared_ptr<BroadcastRun>> Running() const;

  // The recall under way ("撤回群发"): at most one. AddRecall is false when
  // there is one already.
  bool AddRecall(std::shared_ptr<RecallRun> recall);
  void RemoveRecall(const RecallRun* recall) noexcept;
  std::shared_ptr<RecallRun> Recall() const;

  WorkerSlots& workers() { return workers_; }
  Pacer& pacer() { return pacer_; }

  // A dispatcher at work, from its construction to its end.
  class DispatchScope {
   public:
    explicit DispatchScope(BroadcastRegistry& registry);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    BroadcastRegistry& registry_;
  };

  // The calling thread is a worker, for as long as the scope lives.
  class WorkerScope {
   public:
    explicit WorkerScope(BroadcastRegistry& registry);
    ~WorkerScope();
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;

   private:
    BroadcastRegistry& registry_;
  };

  // True once no broadcast or recall is registered, no dispatcher is at work
  // and no worker's or recall's thread is alive, waiting at most
  // `milliseconds` (of real time: it waits for other threads). A caller that
  // is itself one of those threads (the host calling back into the plug-in
  // from inside a send) cannot wait for itself: false at once.
  bool WaitUntilIdle(std::uint32_t milliseconds) const;

 private:
  bool IdleLocked() const;
  void Enter();
  void Leave() noexcept;

  mutable Mutex mutex_;
  mutable ConditionVariable changed_;
  std::vector<std::shared_ptr<BroadcastRun>> runs_;
  std::shared_ptr<RecallRun> recall_;
  int dispatchers_ = 0;
  // The threads inside a broadcast's code now (dispatchers and workers): a
  // thread may be in the list more than once.
  std::vector<std::uint32_t> inside_;
  WorkerSlots workers_;
  Pacer pacer_;
};

}  // namespace tovrel
