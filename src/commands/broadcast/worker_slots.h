// WorkerSlots: how many broadcast worker threads may be alive at once, and
// which are.
//
// A dispatcher takes a slot before it starts a worker and gives the slot the
// thread's handle; the worker says it is done as its very last act. A slot is
// free again only once its thread has really ended (its handle says so), so
// the threads alive never exceed the limit at any moment, not even while an
// ended worker's thread is still on its way out. Ended threads are reaped
// (waited for, their handles closed) by the dispatchers, when a start finds
// every slot taken and when a dispatch ends; a worker that ends while no
// dispatcher is active closes its own handle, as nobody is about to start
// another thread then.
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/locks.h"
#include "platform/threads.h"

namespace tovrel {

class WorkerSlots {
 public:
  WorkerSlots() = default;
  WorkerSlots(const WorkerSlots&) = delete;
  WorkerSlots& operator=(const WorkerSlots&) = delete;

  // Around one broadcast's dispatch (BroadcastRegistry::DispatchScope).
  void BeginDispatch();
  void EndDispatch();

  // Waits until fewer than `limit` workers are alive, then takes a slot: its
  // number (never 0). 0 when `stopped` turned true meanwhile (checked at
  // least every 100 ms, and at once after Wake).
  std::uint64_t Acquire(std::uint32_t limit, const std::function<bool()>& stopped);
  // The started thread of a slot.
  void Attach(std::uint64_t slot, ThreadHandle thread);
  // The slot's thread could not be started.
  void Cancel(std::uint64_t slot);
  // Called by the slot's worker as its last act.
  void WorkerDone(std::uint64_t slot);
  // Wakes every Acquire to check its stop condition.
  void Wake();

  // Slots taken and not yet free: workers starting, running or ending.
  std::size_t Alive() const;

 private:
  enum class State { kStarting, kRunning, kDone, kReaping };
  struct Slot {
    State state = State::kStarting;
    bool routineDone = false;  // WorkerDone came before Attach
    ThreadHandle thread;
  };

  // Waits for the threads of done slots to end and frees their slots.
  // REQUIRES: lock held; it is released while waiting.
  void ReapDone(std::unique_lock<Mutex>& lock);

  mutable Mutex mutex_;
  ConditionVariable changed_;
  std::map<std::uint64_t, Slot> slots_;
  std::uint64_t nextSlot_ = 0;
  int dispatchers_ = 0;
};

}  // namespace tovrel
