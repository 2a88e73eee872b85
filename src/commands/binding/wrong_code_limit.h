// How many verification codes one sender may have checked: five a minute.
//
// Checking a code costs a deliberately slow key derivation, so a sender who
// keeps sending codes must not make the plug-in derive without end. Each
// sender has a minute that starts with the first code counted after the
// previous minute ended; five codes are checked in it, and every further
// code of that minute is refused without a check. The first refusal of each
// minute is reported once, so the host's log gets one line per sender per
// minute however fast the codes come.
//
// A code is counted when it is admitted, before it is checked, so senders
// who send many codes at once on several threads still get five checks, not
// five plus however many were in flight. A code that turns out right is
// forgiven: the sender's count is forgotten.
//
// Memory is bounded against many distinct senders: at most kMaxSenders
// senders and kMaxSenderBytes bytes of their IDs are remembered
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
