// Per-sender time windows in bounded memory: what the binding's limits
// remember of each sender (when its window began, and what it has used of it).
//
// At most maxSenders senders and maxBytes bytes of their IDs are kept. To
// make room for a new sender, those whose window has ended are forgotten
// first, then those whose window began earliest (it ends soonest): so a flood
// of distinct senders costs bounded memory, and the senders forgotten are
// the ones the limits would soon let through anyway.
//
// `Window` is a plain value with a member `std::int64_t startMs`.
//
// Not thread-safe: its owner holds a lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovrel {

template <typename Window>
class SenderWindows {
 public:
  SenderWindows(std::int64_t windowMs, std::size_t maxSenders, std::size_t maxBytes)
      : windowMs_(windowMs), maxSenders_(maxSenders), maxBytes_(maxBytes) {}

  // The sender's window, or null when the sender is not remembered.
  Window* Find(std::string_view sender) {
    const auto found = senders_.find(std::string(sender));
    return found == senders_.end() ? nullptr : &found->second;
  }

  // Remembers a new sender with `window`, making room first. REQUIRES: the
  // sender is not remembered.
  Window& Add(std::string_view sender, const Window& window, std::int64_t nowMs) {
    MakeRoom(sender.size(), nowMs);
    senderBytes_ += sender.size();
    return senders_.emplace(std::string(sender), window).first->second;
  }

  void Forget(std::string_view sender) {
    const auto found = senders_.find(std::string(sender));
    if (found == senders_.end()) return;
    senderBytes_ -= found->first.size();
    senders_.erase(found);
  }

  // True when a window that began at startMs has ended at nowMs.
  bool Ended(std::int64_t startMs, std::int64_t nowMs) const { return nowMs - startMs >= windowMs_; }

  std::size_t size() const { return senders_.size(); }

 private:
  void MakeRoom(std::size_t bytes, std::int64_t nowMs) {
    auto full = [&] { return senders_.size() >= maxSenders_ || senderBytes_ + bytes > maxBytes_; };
    if (!full()) return;
    for (auto it = senders_.begin(); it != senders_.end();) {
      if (Ended(it->second.startMs, nowMs)) {
        senderBytes_ -= it->first.size();
        it = senders_.erase(it);
      } else {
        ++it;
      }
    }
    while (full() && !senders_.empty()) {
      auto earliest = senders_.begin();
      for (auto it = senders_.begin(); it != senders_.end(); ++it) {
        if (it->second.startMs < earliest->second.startMs) earliest = it;
      }
      senderBytes_ -= earliest->first.size();
      senders_.erase(earliest);
    }
  }

  const std::int64_t windowMs_;
  const std::size_t maxSenders_;
  const std::size_t maxBytes_;
  std::unordered_map<std::string, Window> senders_;
  std::size_t senderBytes_ = 0;
};

}  // namespace tovrel
