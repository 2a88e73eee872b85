// What the platform said to one send: the host's reply text, read.
//
// A reply is JSON text. It asks for the same send again exactly when it is an
// object whose member "message", read as text, is "接口调用超过频率限制" (the
// rate-limit answer). "Read as text" is what a script engine's toString gives
// the member: a string's decoded content, and for an array of exactly one
// element the text of that element (so ["接口调用超过频率限制"] and nested
// forms of it read as the answer too); of equal member names the last
// counts; member names are compared after decoding their escapes. Anything
// that is not strict JSON text (RFC 8259) has no message: the send is done.
//
// The reply is converted from GBK to UTF-16 and checked by the strict JSON
// reader that also guards the script engine (scriptjson/json_check.h); no
// script engine is involved, so reading costs microseconds and keeps nothing.
//
// A refusal is not a delivery: a reply such as
// {"code":11255,"message":"机器人已被移出该群"} is done (not sent again) but
// refused, and its message goes to the report as any reply's does.
//
// Thread-safe: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace tovrel {

inline constexpr std::string_view kRateLimitMessage = "接口调用超过频率限制";

struct SendReply {
  bool rateLimited = false;
  // The member "message" as text, for the delivery report: a string's content
  // (or that of a one-element array's string, as above), otherwise the
  // member's JSON text as the reply wrote it (null: empty). Empty when the
  // reply has no such member.
  std::u16string message;
  // The new message's ID: the reply's top-level member "id", a string's
  // content or an integer as written (GBK); empty when there is none or it
  // is anything else.
  std::string id;
  // The platform refused the send: the reply is an object whose member
  // "code" is a number other than 0, and it is not the rate-limit answer.
  bool refused = false;
};

SendReply ReadSendReply(std::string_view reply);

}  // namespace tovrel
