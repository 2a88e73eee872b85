#include "platform_limit.h"

#include <algorithm>

#include "hostapi/host_abi.h"

namespace host {

TokenBucket::TokenBucket(double rate, double burst, std::int64_t microseconds)
    : rate_(rate), burst_(burst), tokens_(burst), at_(microseconds) {}

bool TokenBucket::Take(std::int64_t microseconds) {
  if (microseconds > at_) {
    tokens_ = std::min(burst_, tokens_ + rate_ * static_cast<double>(microseconds - at_) / 1e6);
    at_ = microseconds;
  }
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

PlatformLimit::PlatformLimit(double rate, double burst) : rate_(rate), burst_(burst) {}

bool PlatformLimit::Answer(const HostCall& call, std::optional<std::string>& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!bucket_) bucket_.emplace(rate_, burst_, call.microseconds);
  if (bucket_->Take(call.microseconds)) return false;  // answered as without a limit
  ++refusals_;
  reply = RateLimitReply();
  return true;
}

std::size_t PlatformLimit::refusals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusals_;
}

void SetPlatformLimit(HostRecord& record, const std::shared_ptr<PlatformLimit>& limit) {
  for (const char* name : tovrel::hostabi::kFunctionNames) {
    if (!IsSendFunction(name)) continue;
    if (limit) {
      record.SetResponder(name, [limit](const HostCall& call, std::optional<std::string>& reply) {
        return limit->Answer(call, reply);
      });
    } else {
      record.SetResponder(name, nullptr);
    }
  }
}

}  // namespace host
