// The platform's rate-limit answer, which asks for the same send again.
//
// A send's reply is JSON text; it asks for a repeat exactly when its member
// "message", read as text, is "接口调用超过频率限制". RateLimitReader
// (rate_limit_reader.h) reads the member with the script engine; the test
// here tells, without it, the replies that cannot be that answer.
//
// Thread-safe: pure functions.
#pragma once

#include <string_view>

namespace tovrel {

inline constexpr std::string_view kRateLimitMessage = "接口调用超过频率限制";

// False only for a reply whose "message" cannot read as the rate-limit text:
// one without a backslash (so no JSON escape can spell the text) that does
// not hold the text itself. True means the reply must be read to know.
bool CouldBeRateLimitReply(std::string_view reply);

}  // namespace tovrel
