#include "commands/rate_limit.h"

namespace tovrel {

bool CouldBeRateLimitReply(std::string_view reply) {
  // A plain byte search: a match inside other characters only means the
  // reply gets read in full.
  return reply.find('\\') != std::string_view::npos || reply.find(kRateLimitMessage) != std::string_view::npos;
}

}  // namespace tovrel
