/*
 * Screens replies with a byte search so that only candidates reach the lazily made parser.
 */
#include "commands/rate_limit_reader.h"

#include "commands/rate_limit.h"
#include "scriptjson/script_json.h"

namespace tovrel {

// Defined here, where ScriptJson is complete, as the unique_ptr's deleter requires.
RateLimitReader::RateLimitReader() = default;
RateLimitReader::~RateLimitReader() = default;

bool RateLimitReader::IsRateLimited(std::string_view reply) {
  if (!CouldBeRateLimitReply(reply)) return false;
  if (json_ == nullptr) json_ = NewScriptJson();
  json_->Parse(reply);
  return json_->GetText("message") == kRateLimitMessage;
}

}  // namespace tovrel
