#include "commands/binding/code_request_limit.h"

#include <mutex>

namespace tovrel {

CodeRequestLimit::Verdict CodeRequestLimit::Admit(std::string_view sender, std::int64_t nowMs) {
  std::lock_guard<Mutex> hold(lock_);
  Window* window = senders_.Find(sender);
  if (window == nullptr) {
    senders_.Add(sender, Window{nowMs, false}, nowMs);
    return Verdict::kIssue;
  }
  if (senders_.Ended(window->startMs, nowMs)) {
    *window = Window{nowMs, false};
    return Verdict::kIssue;
  }
  if (window->told) return Verdict::kRefuse;
  window->told = true;
  return Verdict::kRefuseAndTell;
}

std::size_t CodeRequestLimit::SenderCount() const {
  std::lock_guard<Mutex> hold(lock_);
  return senders_.size();
}

}  // namespace tovrel
