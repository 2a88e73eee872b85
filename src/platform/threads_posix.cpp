#include "platform/threads.h"

#include <pthread.h>

#include <new>

namespace tovrel {
namespace {

constexpr std::size_t kStackSize = 256 * 1024;

struct ThreadStart {
  ThreadRoutine routine;
  void* argument;
};

void* DetachedThreadEntry(void* parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  start.routine(start.argument);
  return nullptr;
}

}  // namespace

// The portable build is no plug-in: nothing unloads this code under its
// threads, so no pin is needed.
bool StartDetachedThread(ThreadRoutine routine, void* argument) {
  auto* start = new (std::nothrow) ThreadStart{routine, argument};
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
  return true;
}

}  // namespace tovrel
