// The group broadcast ("发群聊") and the friend broadcast ("发好友").
//
// Both read their targets first (the host's cached groups; the friend ID file,
// friend_targets.h), then the command's fields: fewer than eight answer
// "参数不足" in the group and end the broadcast with nothing sent. Otherwise
// the group hears the start message, the keyboard is composed and overridden
// once, and for each target in turn, after a 20 ms pause (before a worker's
// start measured from the previous worker's start, so workers start 20 ms
// apart as measured):
//   - in send mode "纯文本" (read at each target), the command text after its
//     word goes to the target as a plain message from this thread, again at
//     once for as long as the platform answers with the rate-limit message;
//   - in any other mode the growing BroadcastJob gets the target appended
//     and a worker thread is started on a copy (broadcast_worker.h).
// Then the group hears the completion message, with the number of targets
// (in worker mode as soon as the last worker has started).
//
// Start, completion and "参数不足" go to the group of the command, answering
// its message. Host results other than the plain-text replies are not read.
//
// Thread contract: runs on the host's calling thread; in plain-text mode the
// whole broadcast runs before it returns, in worker mode it returns after the
// last worker has started, not waiting for them.
#pragma once

#include <functional>
#include <string_view>

#include "commands/broadcast_commands.h"
#include "commands/broadcast_worker.h"
#include "commands/command_context.h"
#include "commands/messages.h"

namespace tovrel {

enum class BroadcastKind { kGroups, kFriends };

// How a worker is started; StartBroadcastWorker unless a test looks on.
using WorkerStarter = std::function<void(CommandContext&, WorkerVariant, std::string_view job)>;

CommandOutcome RunBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind,
                            const WorkerStarter& startWorker = &StartBroadcastWorker);

}  // namespace tovrel
