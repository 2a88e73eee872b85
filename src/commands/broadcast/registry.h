// BroadcastRegistry: the runs under way (broadcasts and recalls, by their
// RunCore), the threads inside them, the door that Disable closes, and what
// every run shares: the worker limit, the pacer and the archive.
//
// Admission, stated once (Admit):
//   - a broadcast is admitted when no broadcast of its kind is under way
//     (a group and a friend broadcast may run together);
//   - a resume only when nothing at all is under way;
//   - a recall when no other recall is;
//   - nothing while the door is closed.
// A run leaves when it has told its end. "群发状态" and "停止群发" see the
// runs registered at that moment.
//
// The door: from the moment Disable or Uninit begins (Close) no broadcast,
// resume or recall can start; Enable opens it again. A command that may start
// one holds a CommandScope from its first line: it checks the door there and
// again when it registers, and counts as inside until it returns, so that
// WaitUntilIdle also waits for a command that is still reading its targets
// or its history.
//
// The threads of a run are its dispatcher (a host thread, for as long as its
// DispatchScope lives), its workers and a recall's thread (each a
// WorkerScope). Disable and Uninit stop every run and wait with
// WaitUntilIdle, so that none is left in the plug-in's code when the host
// unloads it. A thread that is itself inside (the host calling back into the
// plug-in from inside a send) cannot wait for itself: IsInside tells.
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

#include "commands/broadcast/archive.h"
#include "commands/broadcast/pacer.h"
#include "commands/broadcast/run_core.h"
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

  enum class Admission { kBroadcast, kResume, kRecall };
  enum class Admitted { kYes, kBusy, kClosed };
  Admitted Admit(std::shared_ptr<RunCore> run, Admission admission);
  // Takes a run out again that was admitted but never began (its report
  // could not be opened): it tells nothing.
  void Withdraw(const RunCore* run) noexcept;
  void Remove(const RunCore* run) noexcept;

  // The runs under way, in the order they were admitted; the broadcasts
  // among them; the recall, or null.
  std::vector<std::shared_ptr<RunCore>> Running() const;
  std::vector<std::shared_ptr<BroadcastRun>> Broadcasts() const;
  std::shared_ptr<RecallRun> Recall() const;

  // The door.
  void Open();
  void Close();
  bool IsOpen() const;

  WorkerSlots& workers() { return workers_; }
  Pacer& pacer() { return pacer_; }
  BroadcastArchive& archive() { return archive_; }

  // A command that may start a run, from its first line to its return.
  class CommandScope {
   public:
    explicit CommandScope(BroadcastRegistry& registry);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
    // The door was open when the command came in.
    bool admitted() const { return admitted_; }

   private:
    BroadcastRegistry& registry_;
    bool admitted_;
  };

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

  // The calling thread is a worker (or a recall's thread), for as long as
  // the scope lives.
  class WorkerScope {
   public:
    explicit WorkerScope(BroadcastRegistry& registry);
    ~WorkerScope();
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;

   private:
    BroadcastRegistry& registry_;
  };

  // True when the calling thread is a dispatcher, a worker or a recall's.
  bool IsInside() const;

  // True once no run is registered, no command holds a scope, no dispatcher
  // is at work and no worker's or recall's thread is alive, waiting at most
  // `milliseconds` of real time. False at once when the caller is inside.
  bool WaitUntilIdle(std::uint32_t milliseconds) const;

 private:
  bool IdleLocked() const;
  bool InsideLocked() const;
  void Enter();
  void Leave() noexcept;

  mutable Mutex mutex_;
  mutable ConditionVariable changed_;
  std::vector<std::shared_ptr<RunCore>> runs_;
  bool open_ = true;
  int commands_ = 0;
  int dispatchers_ = 0;
  // The threads inside a run's code now (dispatchers, workers, recalls): a
  // thread may be in the list more than once.
  std::vector<std::uint32_t> inside_;
  WorkerSlots workers_;
  Pacer pacer_;
  BroadcastArchive archive_;
};

}  // namespace tovrel
