// Documents that share nodes, used on two threads at once: one destroys the
// document that holds the container while the other copies, asks for the
// parent of, or asks for the member name of the node it shares. Each round
// starts both at the same moment; the rounds are many, so that the two meet
// at every point of the release (ASan sees a use of freed memory, TSan a
// race). They stop early after a few seconds, which only a slow run under
// valgrind (whose threads take turns) reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "json_test_util.h"
#include "platform/clock.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;

// Runs rounds of: main thread makes the tree and the shared document, the
// worker runs use(shared) over and over while the main thread destroys the
// tree's own document.
void RaceReleaseAgainst(const std::function<void(const JsonDocument&)>& use, int rounds) {
  const std::int64_t until = tovrel::MonotonicMicroseconds() + 3000000;
  std::atomic<int> last{rounds};  // the last round to run
  std::atomic<int> round{0};      // the round the worker may start
  std::atomic<int> started{0};    // the last round the worker began
  std::atomic<int> done{0};       // the last round the worker finished
  std::atomic<bool> released{false};
  JsonDocument shared;
  std::thread worker([&] {
    for (int r = 1; r <= last.load(std::memory_order_acquire); ++r) {
      while (round.load(std::memory_order_acquire) < r) std::this_thread::yield();
      use(shared);
      started.store(r, std::memory_order_release);
      // Until the tree is gone, and a little after (giving way now and then,
      // for valgrind, under which threads take turns).
      for (int k = 0; k < 64 || !released.load(std::memory_order_acquire); ++k) {
        use(shared);
        if (k % 64 == 63) std::this_thread::yield();
      }
      done.store(r, std::memory_order_release);
    }
  });
  for (int r = 1; r <= rounds; ++r) {
    if (r < rounds && tovrel::MonotonicMicroseconds() > until) {
      last.store(r, std::memory_order_release);  // read by the worker once it has begun round r
      rounds = r;
    }
    auto doc = std::make_unique<JsonDocument>(Doc("{'x':{'y':1},'z':[1,2,3]}"));
    ASSERT_TRUE(doc->SetInteger("w", 1));  // the root's members become editable lists
    shared = doc->GetMember("", "x");
    released.store(false, std::memory_order_release);
    round.store(r, std::memory_order_release);
    while (started.load(std::memory_order_acquire) < r) std::this_thread::yield();
    doc.reset();  // the container goes while the worker uses what it shares
    released.store(true, std::memory_order_release);
    while (done.load(std::memory_order_acquire) < r) std::this_thread::yield();
    ASSERT_EQ(Text(shared), "{'y':1}");
    ASSERT_FALSE(shared.Parent("").HasRoot());
    ASSERT_EQ(shared.KeyOf(""), "");
  }
  worker.join();
}

constexpr int kRounds = 5000;

TEST(JsonThreads, CopyWhileTheContainerIsReleased) {
  RaceReleaseAgainst(
      [](const JsonDocument& shared) {
        JsonDocument copy = shared;
        if (!copy.HasRoot()) std::abort();
      },
      kRounds);
}

TEST(JsonThreads, ParentWhileTheContainerIsReleased) {
  RaceReleaseAgainst(
      [](const JsonDocument& shared) {
        const JsonDocument parent = shared.Parent("");
        // The container as it was, or none once it is going.
        if (parent.HasRoot() && parent.Count("") != 3) std::abort();
      },
      kRounds);
}

TEST(JsonThreads, KeyOfWhileTheContainerIsReleased) {
  RaceReleaseAgainst(
      [](const JsonDocument& shared) {
        const std::string key = shared.KeyOf("");
        if (!key.empty() && key != "x") std::abort();
      },
      kRounds);
}

}  // namespace
