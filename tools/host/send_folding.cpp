#include "send_folding.h"

#include <cstdio>

#include "hostapi/host_abi.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;

constexpr auto kFoldEvery = std::chrono::milliseconds(1000);  // (<chrono> itself has no GBK form)
constexpr std::string_view kRateLimitMessage = "接口调用超过频率限制";

// The place a send goes to: its first argument, the group or user ID.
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

bool SendFolding::FoldedLocked(const HostCall& call) const {
  return !verbose_ && IsSendFunction(call.function) && call.function != abi::kRespondInteraction &&
         places_.find(PlaceOf(call)) == places_.end();
}

void SendFolding::Observe(const HostCall& call) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (FoldedLocked(call)) {
      ++sends_;
      if (call.reply && call.reply->find(kRateLimitMessage) != std::string::npos) ++refusals_;
      if (sinceLine_++ == 0) firstSince_ = call.microseconds;
      lastSince_ = call.microseconds;
      return;
    }
  }
  showCall_(call);
}

std::string SendFolding::TakeLineLocked() {
  if (sinceLine_ == 0) return {};
  std::string line = "broadcast sends: " + std::to_string(sends_) + " so far (+" + std::to_string(sinceLine_) +
                     " this second), " + std::to_string(refusals_) + " rate-limit answer" + (refusals_ == 1 ? "" : "s");
  if (sinceLine_ > 1) {
    char apart[48];
    std::snprintf(apart, sizeof apart, ", %.1f ms apart",
                  static_cast<double>(lastSince_ - firstSince_) / 1000.0 / static_cast<double>(sinceLine_ - 1));
    line += apart;
  }
  sinceLine_ = 0;
  return line;
}

void SendFolding::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const bool ending = changed_.wait_for(lock, kFoldEvery, [this] { return ending_; });
    const std::string line = TakeLineLocked();
    if (!line.empty()) {
      lock.unlock();
      showFold_(line);
      lock.lock();
    }
    if (ending) return;
  }
}

}  // namespace host
