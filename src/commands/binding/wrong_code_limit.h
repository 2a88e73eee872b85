// How many verification codes one sender may have checked: kCodesPerMinute.
//
// A check costs a deliberately slow key derivation, so a sender who keeps
// sending codes must not keep the plug-in deriving. Further codes of a
// sender's minute are refused without a check, the first refusal of each
// minute reported once (one log line per sender per minute). A code counts
// when admitted, before its check, so codes in flight on several threads
// cannot add checks; a right code clears its sender's count. Memory is bounded
// against many senders (kMaxSenders, kMaxSenderBytes; sender_windows.h).
//
// Thread-safe: every member takes the object's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/binding/sender_windows.h"
#include "platform/locks.h"

namespace tovrel {

class WrongCodeLimit {
 public:
  static constexpr int kCodesPerMinute = 5;
  static constexpr std::int64_t kMinuteMs = 60000;
  static constexpr std::size_t kMaxSenders = 1024;
  static constexpr std::size_t kMaxSenderBytes = 256 * 1024;

  enum class Verdict {
    kCheck,          // counted; check the code
    kRefuse,         // the sender's codes of this minute are used up
    kRefuseAndTell,  // the same, and the first refusal of this minute
  };

  WrongCodeLimit() = default;
  WrongCodeLimit(const WrongCodeLimit&) = delete;
  WrongCodeLimit& operator=(const WrongCodeLimit&) = delete;

  // A code from `sender` at `nowMs` (monotonic milliseconds).
  Verdict Admit(std::string_view sender, std::int64_t nowMs);

  // The sender's code was right: its count is forgotten.
  void Forgive(std::string_view sender);

  // How many senders are remembered.
  std::size_t SenderCount() const;

 private:
  struct Minute {
    std::int64_t startMs = 0;
    int codes = 0;
    bool told = false;
  };

  mutable Mutex lock_;
  SenderWindows<Minute> senders_{kMinuteMs, kMaxSenders, kMaxSenderBytes};
};

}  // namespace tovrel
