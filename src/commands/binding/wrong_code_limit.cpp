#include "commands/binding/wrong_code_limit.h"

#include <mutex>

namespace tovrel {

WrongCodeLimit::Verdict WrongCodeLimit::Admit(std::string_view sender, std::int64_t nowMs) {
  std::lock_guard<Mutex> hold(lock_);
  const std::string key(sender);
  auto found = senders_.find(key);
  if (found == senders_.end()) {
    MakeRoom(key.size(), nowMs);
    senderBytes_ += key.size();
    found = senders_.emplace(key, Minute{nowMs, 0, false}).first;
  }
  Minute& minute = found->second;
  if (nowMs - minute.startMs >= kMinuteMs) minute = Minute{nowMs, 0, false};
  if (minute.codes < kCodesPerMinute) {
    ++minute.codes;
    return Verdict::kCheck;
  }
  if (minute.told) return Verdict::kRefuse;
  minute.told = true;
  return Verdict::kRefuseAndTell;
}

void WrongCodeLimit::Forgive(std::string_view sender) {
  std::lock_guard<Mutex> hold(lock_);
  const auto found = senders_.find(std::string(sender));
  if (found == senders_.end()) return;
  senderBytes_ -= found->first.size();
  senders_.erase(found);
}

std::size_t WrongCodeLimit::SenderCount() const {
  std::lock_guard<Mutex> hold(lock_);
  return senders_.size();
}

void WrongCodeLimit::MakeRoom(std::size_t bytes, std::int64_t nowMs) {
  auto full = [&] { return senders_.size() >= kMaxSenders || senderBytes_ + bytes > kMaxSenderBytes; };
  if (!full()) return;
  for (auto it = senders_.begin(); it != senders_.end();) {
    if (nowMs - it->second.startMs >= kMinuteMs) {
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

}  // namespace tovrel
