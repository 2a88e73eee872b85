// How a broadcast ends: the results of its targets, why it stopped, and the
// one closing message that the group of the command hears.
//
// A broadcast ends with exactly one closing message, decided here from its
// counts and its stop reason once every target has its result:
//   - the platform refusing: "群发已中止：平台持续限流，已发送X/N个群", and
//     when the broadcast has a job, a line "发送“继续群发”可发送剩余的目标";
//   - stopped ("停止群发", Disable, Uninit) before every target was handed
//     out, or with a target that the stop kept from being sent:
//     "群发已停止，已发送X/N个群";
//   - otherwise: "发送完成，总共N个群".
// ("个好友" for a friend broadcast.) When the platform refused some targets,
// a line "其中N个平台拒收，详见送达记录" follows.
//
// Thread-safe: plain values and pure functions.
#pragma once

#include <cstddef>
#include <string>

#include "commands/broadcast/kind.h"

namespace tovrel {

enum class TargetResult { kSent, kGivenUp, kStopped, kFailed };
enum class StopReason { kNone, kByMaster, kPluginDisabled, kPluginUninit, kPlatformRefusing };

struct RunCounts {
  std::size_t targets = 0;
  std::size_t completed = 0;  // targets with a result
  std::size_t sent = 0;
  std::size_t givenUp = 0;
  std::size_t stopped = 0;
  std::size_t failed = 0;
  std::size_t refused = 0;  // of the failed: refused by the platform
};

// The closing message, without the group's leading line break. resumable:
// the broadcast has a job that "继续群发" can finish.
std::string ClosingMessage(BroadcastKind kind, StopReason reason, bool allHandedOut, const RunCounts& counts,
                           bool resumable);

}  // namespace tovrel
