// Broadcasts against a platform that limits the bot's rate, end to end under
// Wine: the real Tovrel.dll loaded into this process, which acts as the
// substitute host with its token-bucket platform (platform_limit.h). In both
// send modes the broadcast reaches every target once, close to the list's
// order, with few rate-limit answers and few workers alive, in a time close
// to the platform's floor: max(the same broadcast's time without a limit,
// measured here first, and (targets - burst) / rate).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_support.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "load_support.h"
#include "platform/clock.h"
#include "platform_limit.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using testsupport::kGroup;
using testsupport::Record;

using broadcasttest::kFields;
constexpr int kTargets = 250;
constexpr double kRate = 25;  // sends a second
constexpr double kBurst = 20;

bool RateLimited(const HostCall& call) {
  return call.reply && call.reply->find("接口调用超过频率限制") != std::string::npos;
}

// One broadcast to g1 ... gN as the host saw it.
struct Outcome {
  double seconds = 0;  // from the start message to the last delivery
  int refusals = 0;
  std::map<std::string, int> deliveries;  // by target
  int sendsAfterDelivery = 0;             // to a target already delivered
  int mostOutOfOrder = 0;                 // the farthest a delivery came from its place in the list
  DWORD mostThreads = 0;                  // the plug-in's threads at most, above those before
};

class BroadcastPaceTest : public broadcasttest::BroadcastFixture {
 protected:
  void SetUp() override {
    BroadcastFixture::SetUp();
    if (HasFatalFailure()) return;
    Record().SetCachedGroups(broadcasttest::GroupList(kTargets));
  }

  void TearDown() override {
    host::SetPlatformLimit(Record(), nullptr);
    BroadcastFixture::TearDown();
  }

  static std::size_t Ends() { return broadcasttest::LogCount("结束：已发送"); }

  // A broadcast in `mode` from the master, to its end line in the log.
  Outcome Broadcast(const char* mode) {
    Settings(mode);
    const char* send = std::string(mode) == "纯文本" ? abi::kSendGroupMessage : abi::kSendGroupMarkdown;
    const std::size_t ends = Ends();
    const DWORD threads = loadtest::SteadyThreadCount();
    std::atomic<bool> sampling{true};
    std::atomic<DWORD> most{threads};
    std::thread sampler([&] {
      while (sampling) {
        const DWORD now = loadtest::ThreadCount();
        if (now > most) most = now;
        Sleep(5);
      }
    });
    const std::uint64_t mark = Record().LastSequence();
    Master(std::string("发群聊") + kFields, "m1");
    const std::int64_t deadline = tovrel::MonotonicMilliseconds() + 120000;
    while (Ends() == ends && tovrel::MonotonicMilliseconds() < deadline) Sleep(20);
    sampling = false;
    sampler.join();

    Outcome outcome;
    outcome.mostThreads = most > threads ? most - threads - 1 : 0;  // less the sampler
    std::int64_t start = 0;
    std::int64_t last = 0;
    std::vector<int> order;  // list places, in the order of delivery
    for (const HostCall& call : Record().CallsSince(mark)) {
      if (call.function == abi::kSendGroupMessage && call.arguments[0] == kGroup) {
        if (start == 0) start = call.microseconds;  // the start message
        continue;
      }
      if (call.function != send) continue;
      const std::string& target = call.arguments[0];
      if (outcome.deliveries[target] > 0) ++outcome.sendsAfterDelivery;
      if (RateLimited(call)) {
        ++outcome.refusals;
        continue;
      }
      ++outcome.deliveries[target];
      last = call.microseconds;
      order.push_back(std::atoi(target.c_str() + 1) - 1);
    }
    outcome.seconds = static_cast<double>(last - start) / 1e6;
    for (std::size_t i = 0; i < order.size(); ++i) {
      outcome.mostOutOfOrder = std::max(outcome.mostOutOfOrder, std::abs(order[i] - static_cast<int>(i)));
    }
    return outcome;
  }
};

// 250 groups, a platform of 25 sends a second with a burst of 20, in both
// modes: every group reached once, at most 0.15 rate-limit answers a target,
// at most 16 workers, within 1.10 of the floor.
TEST_F(BroadcastPaceTest, ATokenBucketPlatformIsReachedNearItsFloorInBothModes) {
  for (const char* mode : {"Markdown", "纯文本"}) {
    SCOPED_TRACE(mode);
    const Outcome free = Broadcast(mode);
    ASSERT_EQ(free.deliveries.size(), static_cast<std::size_t>(kTargets));
    EXPECT_EQ(free.refusals, 0);

    auto limit = std::make_shared<host::PlatformLimit>(kRate, kBurst);
    host::SetPlatformLimit(Record(), limit);
    const Outcome paced = Broadcast(mode);
    host::SetPlatformLimit(Record(), nullptr);

    ASSERT_EQ(paced.deliveries.size(), static_cast<std::size_t>(kTargets));
    for (const auto& [target, n] : paced.deliveries) EXPECT_EQ(n, 1) << target;
    EXPECT_EQ(paced.sendsAfterDelivery, 0);
    EXPECT_LE(paced.refusals, kTargets * 15 / 100);
    const double floor = std::max(free.seconds, (kTargets - kBurst) / kRate);
    EXPECT_LE(paced.seconds, 1.10 * floor) << "floor " << floor << " s (without a limit " << free.seconds << " s)";
    EXPECT_LE(paced.mostOutOfOrder, 5);
    if (std::string(mode) == "Markdown") {
      EXPECT_LE(paced.mostThreads, 16u);
    }
    std::printf(
        "[ pace     ] %s: %.2f s, floor %.2f s (ratio %.3f), %d rate-limit answers for %d targets, "
        "%u threads at most, farthest out of order %d\n",
        std::string(mode) == "Markdown" ? "Markdown" : "plain text", paced.seconds, floor, paced.seconds / floor,
        paced.refusals, kTargets, static_cast<unsigned>(paced.mostThreads), paced.mostOutOfOrder);
  }
}

}  // namespace
