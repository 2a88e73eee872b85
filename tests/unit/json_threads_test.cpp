// Documents that share nodes, used on two threads at once: one destroys the
// document that holds the tree while the other copies, asks for the parent
// of, or asks for the member name of the node it shares. Each round starts
// both at the same moment; the rounds are many, so that the two meet at every
// point of the release (ASan sees a use of freed memory, TSan a race). They
// stop early after a few seconds, which only a slow run under valgrind (whose
// threads take turns) reaches. Every check is made after the worker has been
// joined, so that a failure is reported as one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json_test_util.h"
#include "platform/clock.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;

// The tree a round makes, and the node of it that another document shares
// (member name of the object at path).
struct SharedNode {
  std::string tree;
  std::string path;
  std::string name;
};

// What use saw, for the round that saw it first.
struct Outcome {
  std::string failure;  // empty when every check held
  int rounds = 0;
};

// Runs rounds of: the main thread makes the tree and the shared document, the
// worker runs use(shared) over and over while the main thread destroys the
// tree's own document. use answers false when what it read is wrong.
Outcome RaceReleaseAgainst(const SharedNode& node, const std::function<bool(const JsonDocument&)>& use, int rounds) {
  const std::int64_t until = tovrel::MonotonicMicroseconds() + 3000000;
  std::atomic<int> round{0};    // the round the worker may start
  std::atomic<int> started{0};  // the last round the worker began
  std::atomic<int> done{0};     // the last round the worker finished
  std::atomic<int> wrong{0};    // the first round in which use answered false
  std::atomic<bool> released{false};
  std::atomic<bool> stop{false};
  JsonDocument shared;
  std::thread worker([&] {
    auto check = [&](int r) {
      int none = 0;
      if (!use(shared)) wrong.compare_exchange_strong(none, r);
    };
    for (int r = 1;; ++r) {
      while (round.load(std::memory_order_acquire) < r) {
        if (stop.load(std::memory_order_acquire)) return;
        std::this_thread::yield();
      }
      check(r);
      started.store(r, std::memory_order_release);
      // Until the tree is gone, and a little after (giving way now and then,
      // for valgrind, under which threads take turns).
      for (int k = 0; k < 64 || !released.load(std::memory_order_acquire); ++k) {
        check(r);
        if (k % 64 == 63) std::this_thread::yield();
      }
      done.store(r, std::memory_order_release);
    }
  });
  Outcome out;
  for (int r = 1; r <= rounds && out.failure.empty(); ++r) {
    if (r > 1 && tovrel::MonotonicMicroseconds() > until) break;
    auto doc = std::make_unique<JsonDocument>(Doc(node.tree));
    if (!doc->SetInteger("w", 1)) {  // the root's members become editable lists
      out.failure = "SetInteger failed";
      break;
    }
    shared = doc->GetMember(node.path, node.name);
    const std::string before = Text(shared);
    released.store(false, std::memory_order_release);
    round.store(r, std::memory_order_release);
    while (started.load(std::memory_order_acquire) < r) std::this_thread::yield();
    doc.reset();  // the tree goes while the worker uses what it shares
    released.store(true, std::memory_order_release);
    while (done.load(std::memory_order_acquire) < r) std::this_thread::yield();
    out.rounds = r;
    const std::string prefix = "round " + std::to_string(r) + ": ";
    if (Text(shared) != before) out.failure = prefix + "the shared node reads " + Text(shared) + ", not " + before;
    if (shared.Parent("").HasRoot()) out.failure = prefix + "the shared node still has a parent";
    if (!shared.KeyOf("").empty()) out.failure = prefix + "the shared node still has a name";
  }
  stop.store(true, std::memory_order_release);
  released.store(true, std::memory_order_release);
  worker.join();
  if (out.failure.empty() && wrong.load() != 0) {
    out.failure = "the worker read a wrong result in round " + std::to_string(wrong.load());
  }
  return out;
}

constexpr int kRounds = 5000;

// A direct child of the root, shared: the root's count reaches 0 first.
const SharedNode kChild{"{'x':{'y':1},'z':[1,2,3]}", "", "x"};

TEST(JsonThreads, CopyWhileTheContainerIsReleased) {
  const Outcome out = RaceReleaseAgainst(
      kChild, [](const JsonDocument& shared) { return JsonDocument(shared).HasRoot(); }, kRounds);
  EXPECT_EQ(out.failure, "");
}

TEST(JsonThreads, ParentWhileTheContainerIsReleased) {
  const Outcome out = RaceReleaseAgainst(
      kChild,
      [](const JsonDocument& shared) {
        // The container as it was, or none once it is going.
        const JsonDocument parent = shared.Parent("");
        return !parent.HasRoot() || parent.Count("") == 3;
      },
      kRounds);
  EXPECT_EQ(out.failure, "");
}

TEST(JsonThreads, KeyOfWhileTheContainerIsReleased) {
  const Outcome out = RaceReleaseAgainst(
      kChild,
      [](const JsonDocument& shared) {
        const std::string key = shared.KeyOf("");
        return key.empty() || key == "x";
      },
      kRounds);
  EXPECT_EQ(out.failure, "");
}

// A grandchild shared: its container x is held by the root alone, so the
// release walk meets x at a count of 1 while Parent can still reach it from
// the shared node. x has many leaves, so that the walk stays inside it a
// while. Whoever gets x from Parent gets it whole (and then holds it).
TEST(JsonThreads, ParentOfASharedGrandchildWhileTheTreeIsReleased) {
  std::string leaves;
  for (int i = 0; i < 400; ++i) leaves += "'m" + std::to_string(i) + "':" + std::to_string(i) + ",";
  const SharedNode grandchild{"{'x':{" + leaves + "'y':{'a':[1,2]}}}", "x", "y"};
  const Outcome out = RaceReleaseAgainst(
      grandchild,
      [](const JsonDocument& shared) {
        const JsonDocument parent = shared.Parent("");
        return !parent.HasRoot() || (parent.Count("") == 401 && parent.GetInteger("m399") == 399);
      },
      kRounds);
  EXPECT_EQ(out.failure, "");
}

// Removals leave holes in an object's member order, which the first walk of
// the order compacts: readers that meet such an object on several threads at
// once (texts, copies, counts, positions) all see the members as they are,
// whichever of them compacts it.
TEST(JsonThreads, ReadersOfAnObjectWithRemovedMembers) {
  for (int round = 0; round < 50; ++round) {
    std::string text = "{";
    for (int i = 0; i < 400; ++i) text += (i ? ",'m" : "'m") + std::to_string(i) + "':" + std::to_string(i);
    JsonDocument doc = Doc(text + "}");
    std::string expected = "{";
    int kept = 0;
    for (int i = 0; i < 400; ++i) {
      if (i % 9 == 4) {
        ASSERT_TRUE(doc.RemoveMember("", "m" + std::to_string(i)));
      } else {
        ++kept;
        expected += (expected.size() > 1 ? ",'m" : "'m") + std::to_string(i) + "':" + std::to_string(i);
      }
    }
    expected += "}";
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&, t] {
        bool ok = true;
        switch (t) {
          case 0: ok = Text(doc) == expected; break;
          case 1: ok = Text(doc.Copy("")) == expected; break;
          case 2: ok = doc.Count("") == kept; break;
          default: ok = doc.GetInteger("[4]") == 5 && doc.GetInteger("m399") == 399; break;
        }
        if (!ok) ++wrong;
      });
    }
    for (auto& r : readers) r.join();
    ASSERT_EQ(wrong.load(), 0) << "round " << round;
    EXPECT_EQ(Text(doc), expected);
  }
}

}  // namespace
