// The batched writes of AppendFile, the same on every platform: the kept
// pieces, and the thread that writes them when their interval is over.
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/threads.h"

namespace tovrel {
namespace {

// The flushing thread waits this long at a time while nothing is kept.
constexpr std::uint32_t kIdleWaitMs = 60000;
// How long closing waits for the flushing thread to end; past it the batch is
// left to the thread rather than freed under it.
constexpr std::uint32_t kEndWaitMs = 5000;

}  // namespace

struct AppendFile::Batch {
  explicit Batch(AppendFile& owner) : file(owner) {}

  // Writes what is kept. REQUIRES: mutex held.
  void WriteKept() {
    if (kept.empty()) return;
    if (!file.WriteNow(kept)) failed = true;
    kept.clear();
  }

  AppendFile& file;
  Mutex mutex;
  ConditionVariable changed;
  std::string kept;
  std::int64_t keptSince = 0;  // when the first kept piece came
  bool failed = false;
  bool closing = false;
  bool flushing = false;  // the thread runs
  ThreadHandle thread;
};

void AppendFile::FlushLoop(void* argument) {
  Batch& batch = *static_cast<Batch*>(argument);
  std::unique_lock<Mutex> lock(batch.mutex);
  while (!batch.closing) {
    if (batch.kept.empty()) {
      batch.changed.WaitFor(lock, kIdleWaitMs);
      continue;
    }
    const std::int64_t left =
        batch.keptSince + static_cast<std::int64_t>(kBatchMilliseconds) * 1000 - MonotonicMicroseconds();
    if (left > 0) {
      batch.changed.WaitFor(lock, static_cast<std::uint32_t>((left + 999) / 1000));
      continue;
    }
    batch.WriteKept();
  }
}

bool AppendFile::Append(std::string_view bytes) {
  const bool kept = Flush();
  return WriteNow(bytes) && kept;
}

bool AppendFile::AppendBatched(std::string_view bytes) {
  if (!IsOpen()) return false;
  try {
    if (batch_ == nullptr) batch_ = new Batch(*this);
    std::lock_guard<Mutex> lock(batch_->mutex);
    if (!batch_->flushing) {
      batch_->flushing = StartDetachedThread(&FlushLoop, batch_, &batch_->thread);
      // Without a thread of its own every piece is written at once.
      if (!batch_->flushing) return WriteNow(bytes) && !batch_->failed;
    }
    if (batch_->kept.empty()) batch_->keptSince = MonotonicMicroseconds();
    batch_->kept.append(bytes);
    batch_->changed.NotifyAll();
    return !batch_->failed;
  } catch (...) {
    // Out of memory: the piece goes to the system at once.
    return WriteNow(bytes);
  }
}

bool AppendFile::Flush() {
  if (batch_ == nullptr) return true;
  std::lock_guard<Mutex> lock(batch_->mutex);
  batch_->WriteKept();
  return !batch_->failed;
}

void AppendFile::EndBatch() noexcept {
  if (batch_ == nullptr) return;
  {
    std::lock_guard<Mutex> lock(batch_->mutex);
    batch_->WriteKept();
    batch_->closing = true;
    batch_->changed.NotifyAll();
  }
  if (batch_->flushing && !batch_->thread.WaitForEnd(kEndWaitMs)) {
    batch_ = nullptr;  // still in use by its thread
    return;
  }
  delete batch_;
  batch_ = nullptr;
}

}  // namespace tovrel
