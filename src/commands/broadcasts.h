// The group broadcast ("发群聊") and the friend broadcast ("发好友").
//
// Both read their targets first (the host's cached groups; the friend ID file,
// friend_targets.h), then the command's fields: fewer than eight answer
// "参数不足" in the group and end the broadcast with nothing sent. The send
// mode is read once, when the broadcast starts (send_mode.h). In Markdown
// mode a broadcast needs a template ID: without one the group hears
// "未设置模版ID，请在插件设置中选择Markdown并填写模版ID" and nothing is sent.
// Otherwise the group hears the start message, the keyboard is composed and
// overridden once, the broadcast is registered (broadcast_registry.h) with
// its run (broadcast_run.h: progress, stop, log, delivery report), and for
// each target in turn, after a 20 ms pause (before a worker's start measured
// from the previous worker's start, so workers start 20 ms apart as
// measured):
//   - in plain-text mode the command text after its word goes to the target
//     as a plain message from this thread; a rate-limit answer repeats it at
//     once, then after 100 ms, 200 ms, ... up to 5 s (retry_schedule.h),
//     until the target is sent or given up at the retry limit;
//   - in Markdown mode the growing BroadcastJob gets the target appended and
//     a worker thread is started on a copy (broadcast_worker.h), once fewer
//     than the worker limit are alive; a thread that cannot be started is
//     tried again after the next 20 ms pause, and after 5 s the target fails.
// Then the group hears the completion message, with the number of targets
// (in Markdown mode as soon as the last worker has started). A broadcast
// stopped before its last target ends instead with the run's own message.
//
// Start, completion, refusal and "参数不足" go to the group of the command,
// answering its message.
//
// Thread contract: runs on the host's calling thread; in plain-text mode the
// whole broadcast runs before it returns (a "停止群发" from another host
// thread ends it early), in Markdown mode it returns after the last worker
// has started, not waiting for them.
#pragma once

#include <functional>

#include "commands/broadcast_kind.h"
#include "commands/broadcast_worker.h"
#include "commands/command_context.h"
#include "commands/command_outcome.h"
#include "commands/messages.h"

namespace tovrel {

// How a worker is started; StartBroadcastWorker unless a test looks on.
using WorkerStarter = std::function<bool(CommandContext&, const WorkerLaunch&)>;

CommandOutcome RunBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind,
                            const WorkerStarter& startWorker = &StartBroadcastWorker);

}  // namespace tovrel
