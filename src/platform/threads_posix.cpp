#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <new>

namespace tovrel {

// What a handle waits for: the thread's routine has returned (natively the
// last thing the thread does with this code).
struct ThreadHandle::End {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

namespace {

constexpr std::size_t kStackSize = 256 * 1024;

struct ThreadStart {
  ThreadRoutine routine;
  void* argument;
  std::shared_ptr<ThreadHandle::End> end;  // null when nobody keeps a handle
};

void* DetachedThreadEntry(void* parameter) {
  ThreadStart start = std::move(*static_cast<ThreadStart*>(parameter));
  delete static_cast<ThreadStart*>(parameter);
  start.routine(start.argument);
  if (start.end != nullptr) {
    {
      std::lock_guard<std::mutex> lock(start.end->mutex);
      start.end->done = true;
    }
    start.end->ended.notify_all();
  }
  return nullptr;
}

}  // namespace

std::uint32_t CurrentThreadId() noexcept { return static_cast<std::uint32_t>(gettid()); }

// The portable build is no plug-in: nothing unloads its code, so a pin holds nothing.
ModulePin::~ModulePin() = default;
ModulePin::ModulePin(ModulePin&& other) noexcept : module_(other.module_) { other.module_ = nullptr; }
ModulePin& ModulePin::operator=(ModulePin&& other) noexcept {
  module_ = other.module_;
  other.module_ = nullptr;
  return *this;
}
void ModulePin::Release() noexcept { module_ = nullptr; }
ModulePin PinModule() noexcept { return ModulePin(); }

ThreadHandle::~ThreadHandle() = default;
ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept = default;
ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept = default;

bool ThreadHandle::valid() const noexcept { return end_ != nullptr; }

bool ThreadHandle::WaitForEnd(std::uint32_t milliseconds) const noexcept {
  if (end_ == nullptr) return true;
  std::unique_lock<std::mutex> lock(end_->mutex);
  return end_->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return end_->done; });
}

// The portable build is no plug-in: nothing unloads this code under its
// threads, so no pin is needed.
bool StartDetachedThread(ThreadRoutine routine, void* argument, ThreadHandle* handle) {
  std::shared_ptr<ThreadHandle::End> end;
  if (handle != nullptr) {
    end = std::shared_ptr<ThreadHandle::End>(new (std::nothrow) ThreadHandle::End);
    if (end == nullptr) return false;
  }
  auto* start = new (std::nothrow) ThreadStart{routine, argument, end};
  if (start == nullptr) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return false;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, kStackSize);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, &DetachedThreadEntry, start);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    delete start;
    return false;
  }
  if (handle != nullptr) handle->end_ = std::move(end);
  return true;
}

}  // namespace tovrel
