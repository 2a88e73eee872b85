// How often one sender may ask for a verification code: once every ten
// seconds.
//
// Issuing a code costs a deliberately slow key derivation (it is sealed
// before it is stored), so a sender who keeps sending "#设置主人" must not
// make the plug-in derive without end. A request that is let through starts
// the sender's ten seconds; every further request of that sender in them is
// refused without a derivation. The first refusal of each ten seconds is to
// be told to the sender; the rest are dropped without a word, so that a
// flood of requests does not turn into a flood of replies.
//
// A request is counted when it is admitted, before the code is made, so
// requests that arrive together on several threads let one through, not one
// per thread. Memory is bounded against many distinct senders
// (sender_windows.h).
//
// Thread-safe: every member takes the object's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/binding/sender_windows.h"
#include "platform/locks.h"

namespace tovrel {

class CodeRequestLimit {
 public:
  static constexpr std::int64_t kIntervalMs = 10000;
  static constexpr std::size_t kMaxSenders = 1024;
  static constexpr std::size_t kMaxSenderBytes = 256 * 1024;

  enum class Verdict {
    kIssue,          // counted; make the code
    kRefuseAndTell,  // asked again too soon: the first refusal of these ten seconds
    kRefuse,         // the same, already told
  };

  CodeRequestLimit() = default;
  CodeRequestLimit(const CodeRequestLimit&) = delete;
  CodeRequestLimit& operator=(const CodeRequestLimit&) = delete;

  // A request from `sender` at `nowMs` (monotonic milliseconds).
  Verdict Admit(std::string_view sender, std::int64_t nowMs);

  // How many senders are remembered.
  std::size_t SenderCount() const;

 private:
  struct Window {
    std::int64_t startMs = 0;
    bool told = false;
  };

  mutable Mutex lock_;
  SenderWindows<Window> senders_{kIntervalMs, kMaxSenders, kMaxSenderBytes};
};

}  // namespace tovrel
