// RateLimitReader: tells whether a send's reply is the platform's rate-limit
// answer, reading the reply as the plug-in reads every host reply: loaded
// into a ScriptJson (eval form, which admits only strict JSON text; no error
// capture) and its "message" member read in plain-text form. A reply that is
// not JSON has an empty message: not the rate-limit answer, the send is done.
//
// A reply that cannot spell the rate-limit text (CouldBeRateLimitReply,
// rate_limit.h) is answered without starting a script engine, which costs a
// few milliseconds per reply; the engine is made on first need and kept for
// the reader's life (each Parse still loads into a fresh engine).
//
// Windows only (the script engine). Thread contract: an instance belongs to
// the thread that uses it first, as its engine lives in that thread's COM
// apartment; each sending thread has its own.
#pragma once

#include <memory>
#include <string_view>

namespace tovrel {

class ScriptJson;

class RateLimitReader {
 public:
  RateLimitReader();
  ~RateLimitReader();
  RateLimitReader(const RateLimitReader&) = delete;
  RateLimitReader& operator=(const RateLimitReader&) = delete;

  // True when the reply's "message" reads "接口调用超过频率限制".
  bool IsRateLimited(std::string_view reply);

 private:
  std::unique_ptr<ScriptJson> json_;
};

}  // namespace tovrel
