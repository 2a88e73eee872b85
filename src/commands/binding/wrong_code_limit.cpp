#include "commands/binding/wrong_code_limit.h"

#include <mutex>

namespace tovrel {

WrongCodeLimit::Verdict WrongCodeLimit::Admit(std::string_view sender, std::int64_t nowMs) {
  std::lock_guard<Mutex> hold(lock_);
  Minute* minute = senders_.Find(sender);
  if (minute == nullptr) minute = &senders_.Add(sender, Minute{nowMs, 0, false}, nowMs);
  if (senders_.Ended(minute->startMs, nowMs)) *minute = Minute{nowMs, 0, false};
  if (minute->codes < kCodesPerMinute) {
    ++minute->codes;
    return Verdict::kCheck;
  }
  if (minute->told) return Verdict::kRefuse;
  minute->told = true;
  return Verdict::kRefuseAndTell;
}

void WrongCodeLimit::Forgive(std::string_view sender) {
  std::lock_guard<Mutex> hold(lock_);
  senders_.Forget(sender);
}

std::size_t WrongCodeLimit::SenderCount() const {
  std::lock_guard<Mutex> hold(lock_);
  return senders_.size();
}

}  // namespace tovrel
