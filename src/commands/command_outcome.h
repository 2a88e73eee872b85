// How a command that parses "::" fields ended.
#pragma once

namespace tovrel {

// kTooFewFields after it answered "参数不足" (dispatch then returns 0 at
// once), kRefused after it answered why it cannot run (no template ID), else
// kDone.
enum class CommandOutcome { kDone, kTooFewFields, kRefused };

}  // namespace tovrel
