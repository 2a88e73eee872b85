// The substitute host's platform limit: a token bucket over the bot's sends,
// so that a broadcast can be rehearsed against a platform that limits how
// fast the bot may send, as every broadcast platform does.
//
// The bucket holds at most `burst` tokens and gains `rate` tokens a second;
// it is full when the limit is set. Every send of the bot (every host
// function that sends a message, IsSendFunction) takes a token at its
// arrival; a send that finds none is answered with the platform's rate-limit
// message instead of its scripted answer. The limit is the bot's: replies to
// the command's own group take their token too.
//
// SetPlatformLimit installs the limit as the responder of every send function
// (HostRecord::SetResponder): it takes the place of responders set before,
// and a send that it lets through is answered as without it (queue, then
// default).
//
// Thread-safe: the plug-in's senders call it from many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host_record.h"

namespace host {

class TokenBucket {
 public:
  // `rate` tokens a second, at most `burst`; full at `microseconds`.
  TokenBucket(double rate, double burst, std::int64_t microseconds);
  // Takes a token for a send at `microseconds` (times never go back); false
  // when there is none.
  bool Take(std::int64_t microseconds);

 private:
  const double rate_;
  const double burst_;
  double tokens_;
  std::int64_t at_;
};

class PlatformLimit {
 public:
  PlatformLimit(double rate, double burst);
  double rate() const { return rate_; }
  double burst() const { return burst_; }
  // The responder (host_record.h): the rate-limit answer when no token is left.
  bool Answer(const HostCall& call, std::optional<std::string>& reply);
  // The sends refused so far.
  std::size_t refusals() const;

 private:
  const double rate_;
  const double burst_;
  mutable std::mutex mutex_;
  std::optional<TokenBucket> bucket_;  // made at the first send's time
  std::size_t refusals_ = 0;
};

// Every send function answers through `limit` from now on; null lifts the limit.
void SetPlatformLimit(HostRecord& record, const std::shared_ptr<PlatformLimit>& limit);

}  // namespace host
