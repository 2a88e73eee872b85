// The master's control over the runs under way (registry.h), in a group or
// one-to-one, and their end when the plug-in is disabled:
//   "停止群发"  stops every broadcast and recall under way. Once they have
//              finished (the sends in progress; at most kStopWaitMs each,
//              schedule.h; not waited for by a thread that is itself inside
//              one), the answer is "已停止群发：已发送X个，未发送Y个", summed
//              over the broadcasts, with the line kResumeHint when one of
//              them can be resumed; a recall adds "已停止撤回：已撤回X条，未撤回Y条"
//              on a line of its own. A run started from the same chat as the
//              stop ends without its own closing message: the answer says it.
//   "群发状态"  one line per run under way, joined by CR LF (each run's
//              StatusLine).
// With none under way both answer kNoBroadcastReply. In a group the answer
// begins with CR LF and goes to the group; one-to-one it goes to the sender
// as it is.
//
// Thread contract: runs on the host's calling thread, while the broadcasts
// run on other host threads and on their workers.
#pragma once

#include <string>

#include "commands/broadcast/ending.h"
#include "commands/command_context.h"
#include "commands/incoming_messages.h"
#include "commands/reply_to.h"

namespace tovrel {

// The answers, without the group's leading line break; `from` is where the
// stop came from.
std::string StopBroadcasts(CommandContext& context, const ReplyTo& from = {});
std::string BroadcastStatus(CommandContext& context);

void RunStopBroadcasts(CommandContext& context, const GroupMessage& message);
void RunStopBroadcasts(CommandContext& context, const FriendMessage& message);
void RunBroadcastStatus(CommandContext& context, const GroupMessage& message);
void RunBroadcastStatus(CommandContext& context, const FriendMessage& message);

// Stops every broadcast under way (not a recall) as "停止群发" does and waits
// until they have finished, at most kStopWaitMs; answers nothing.
void StopBroadcastsAndWait(CommandContext& context);

// Disable and Uninit (reason kPluginDisabled or kPluginUninit): closes the
// registry's door first (nothing starts until Enable opens it), stops every
// broadcast and recall under way as "停止群发" does (each one's report and closing
// message as for a stop, a log line each), then waits until every broadcast
// has finished, every command on its way in has returned, and every
// dispatching thread and worker has left the broadcasts' code, at most kEndWaitMs (schedule.h; a host send that never
// returns). When the wait runs out the log says so: the threads left behind
// finish their send in progress and end without sending more, and each keeps
// the DLL loaded until then. While it waits it keeps the module pinned, as
// "停止群发" does (platform/threads.h). True when everything ended in time.
bool EndAllBroadcasts(CommandContext& context, StopReason reason);

}  // namespace tovrel
