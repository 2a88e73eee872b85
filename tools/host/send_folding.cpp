#include "send_folding.h"

#include <cstdio>

#include "hostapi/host_abi.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;

constexpr auto kFoldEvery = std::chrono::milliseconds(1000);  // (<chrono> itself has no GBK form)
constexpr std::string_view kRateLimitMessage = "接口调用超过频率限制";

bool IsRecall(const HostCall& call) {
  return call.function == abi::kRecallGroupMessage || call.function == abi::kRecallPrivateMessage;
}

// The place a send or a recall goes to: its first argument, the group or user ID.
std::string_view PlaceOf(const HostCall& call) {
  return call.arguments.empty() ? std::string_view() : std::string_view(call.arguments[0]);
}

}  // namespace

SendFolding::SendFolding(std::function<void(const HostCall&)> showCall,
                         std::function<void(const std::string&)> showFold)
    : showCall_(std::move(showCall)), showFold_(std::move(showFold)), ticker_([this] { Tick(); }) {}

SendFolding::~SendFolding() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    changed_.notify_all();
  }
  ticker_.join();
}

void SendFolding::SetVerbose(bool verbose) {
  std::lock_guard<std::mutex> lock(mutex_);
  verbose_ = verbose;
}

bool SendFolding::verbose() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return verbose_;
}

void SendFolding::SpeakingIn(const std::string& groupId) {
  std::lock_guard<std::mutex> lock(mutex_);
  places_.insert(groupId);
}

void SendFolding::SpeakingAs(const std::string& userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  places_.insert(userId);
}

bool SendFolding::InOperatorsChat(const HostCall& call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return places_.find(PlaceOf(call)) != places_.end();
}

bool SendFolding::FoldedLocked(const HostCall& call) const {
  return !verbose_ && (IsSendFunction(call.function) || IsRecall(call)) && call.function != abi::kRespondInteraction &&
         places_.find(PlaceOf(call)) == places_.end();
}

void SendFolding::Observe(const HostCall& call) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (FoldedLocked(call)) {
      const bool recall = IsRecall(call);
      Tally& tally = recall ? recalls_ : sends_;
      ++tally.total;
      const bool refused =
          recall ? call.reply != "1" : call.reply && call.reply->find(kRateLimitMessage) != std::string::npos;
      if (refused) ++tally.refusals;
      if (tally.sinceLine++ == 0) tally.firstSince = call.microseconds;
      tally.lastSince = call.microseconds;
      return;
    }
  }
  showCall_(call);
}

std::string SendFolding::TakeLineLocked(Tally& tally, const char* what, const char* refused) {
  if (tally.sinceLine == 0) return {};
  std::string line = std::string(what) + ": " + std::to_string(tally.total) + " so far (+" +
                     std::to_string(tally.sinceLine) + " this second), " + std::to_string(tally.refusals) + " " +
                     refused;
  if (tally.sinceLine > 1) {
    char apart[48];
    std::snprintf(
        apart, sizeof apart, ", %.1f ms apart",
        static_cast<double>(tally.lastSince - tally.firstSince) / 1000.0 / static_cast<double>(tally.sinceLine - 1));
    line += apart;
  }
  tally.sinceLine = 0;
  return line;
}

void SendFolding::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const bool ending = changed_.wait_for(lock, kFoldEvery, [this] { return ending_; });
    for (const std::string& line : {TakeLineLocked(sends_, "broadcast sends", "rate-limit answers"),
                                    TakeLineLocked(recalls_, "recalls", "refused")}) {
      if (line.empty()) continue;
      lock.unlock();
      showFold_(line);
      lock.lock();
    }
    if (ending) return;
  }
}

}  // namespace host
