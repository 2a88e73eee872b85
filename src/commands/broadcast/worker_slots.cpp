#include "commands/broadcast/worker_slots.h"

#include <utility>
#include <vector>

namespace tovrel {
namespace {

// A done worker has returned from its routine: its thread ends within
// moments. Waiting longer than this means something holds it (a loader lock
// held elsewhere); the slot is freed anyway rather than holding the broadcast.
constexpr std::uint32_t kThreadEndWaitMs = 5000;
constexpr std::uint32_t kStopCheckMs = 100;

}  // namespace

void WorkerSlots::BeginDispatch() {
  std::lock_guard<Mutex> lock(mutex_);
  ++dispatchers_;
}

void WorkerSlots::EndDispatch() {
  std::unique_lock<Mutex> lock(mutex_);
  --dispatchers_;
  ReapDone(lock);
}

std::uint64_t WorkerSlots::Acquire(std::uint32_t limit, const std::function<bool()>& stopped) {
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    // Ended workers are waited for only when their slots are needed: a
    // thread on its way out takes the system a moment, which the pace of the
    // starts must not pay for.
    if (slots_.size() >= limit) ReapDone(lock);
    if (stopped()) return 0;
    if (slots_.size() < limit) {
      const std::uint64_t slot = ++nextSlot_;
      slots_.emplace(slot, Slot{});
      return slot;
    }
    changed_.WaitFor(lock, kStopCheckMs);
  }
}

void WorkerSlots::Attach(std::uint64_t slot, ThreadHandle thread) {
  std::lock_guard<Mutex> lock(mutex_);
  const auto it = slots_.find(slot);
  if (it == slots_.end()) return;
  it->second.thread = std::move(thread);
  it->second.state = it->second.routineDone ? State::kDone : State::kRunning;
  changed_.NotifyAll();
}

void WorkerSlots::Cancel(std::uint64_t slot) {
  std::lock_guard<Mutex> lock(mutex_);
  slots_.erase(slot);
  changed_.NotifyAll();
}

void WorkerSlots::WorkerDone(std::uint64_t slot) {
  std::lock_guard<Mutex> lock(mutex_);
  const auto it = slots_.find(slot);
  if (it == slots_.end()) return;
  if (it->second.state == State::kStarting) {
    it->second.routineDone = true;  // Attach follows and marks it done
  } else if (dispatchers_ == 0) {
    slots_.erase(it);  // nobody is starting threads: the handle goes now
  } else {
    it->second.state = State::kDone;
  }
  changed_.NotifyAll();
}

void WorkerSlots::Wake() {
  std::lock_guard<Mutex> lock(mutex_);
  changed_.NotifyAll();
}

std::size_t WorkerSlots::Alive() const {
  std::lock_guard<Mutex> lock(mutex_);
  return slots_.size();
}

void WorkerSlots::ReapDone(std::unique_lock<Mutex>& lock) {
  std::vector<std::pair<std::uint64_t, ThreadHandle>> ending;
  for (auto& [number, slot] : slots_) {
    if (slot.state != State::kDone) continue;
    slot.state = State::kReaping;
    ending.emplace_back(number, std::move(slot.thread));
  }
  if (ending.empty()) return;
  lock.unlock();
  for (auto& [number, thread] : ending) {
    thread.WaitForEnd(kThreadEndWaitMs);
    thread = ThreadHandle();  // closed once the thread is gone
  }
  lock.lock();
  for (const auto& [number, thread] : ending) slots_.erase(number);
  changed_.NotifyAll();
}

}  // namespace tovrel
