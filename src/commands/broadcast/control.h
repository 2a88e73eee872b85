// The master's control over the broadcasts under way, in a group or
// one-to-one, and the end of every broadcast when the plug-in is disabled:
//   "停止群发"  stops every broadcast under way: no further target is started
//              or sent, a sender between attempts sends no more, a send in
//              progress finishes. Once the stopped broadcasts have finished
//              (the sends in progress; at most kStopWaitMs, schedule.h), the
//              answer is "已停止群发：已发送X个，未发送Y个", summed over them.
//              While it waits it keeps the module pinned (platform/threads.h).
//              When a stopped broadcast can be finished later (it has a job,
//              job_file.h), a line "发送“继续群发”可发送剩余的目标" follows.
//              A recall under way ("撤回群发", recall.h) is stopped too:
//              "已停止撤回：已撤回X条，未撤回Y条" on a line of its own.
//   "群发状态"  one line per broadcast under way, joined by CR LF:
//              "发群聊：已发送X/N个，限流重发R次，放弃G个，用时M分S秒，当前间隔20毫秒"
//              ("发好友" for friends; "当前间隔45毫秒（平台限流）" while the
//              platform's rate-limit answers widen the pace, pacer.h), and a
//              recall's "撤回：已撤回X/N条，用时M分S秒".
// With none under way both answer "当前没有进行中的群发". In a group the
// answer begins with CR LF and goes to the group; one-to-one it goes to the
// sender as it is.
//
// Thread contract: runs on the host's calling thread, while the broadcasts
// run on other host threads and on their workers.
#pragma once

#include <string>

#include "commands/broadcast/ending.h"
#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

// The answers, without the group's leading line break.
std::string StopBroadcasts(CommandContext& context);
std::string BroadcastStatus(CommandContext& context);

void RunStopBroadcasts(CommandContext& context, const GroupMessage& message);
void RunStopBroadcasts(CommandContext& context, const FriendMessage& message);
void RunBroadcastStatus(CommandContext& context, const GroupMessage& message);
void RunBroadcastStatus(CommandContext& context, const FriendMessage& message);

// Stops every broadcast under way (not a recall) as "停止群发" does and waits
// until they have finished, at most kStopWaitMs; answers nothing.
void StopBroadcastsAndWait(CommandContext& context);

// Disable and Uninit (reason kPluginDisabled or kPluginUninit): stops every
// broadcast and recall under way as "停止群发" does (each one's report and closing
// message as for a stop, a log line each), then waits until every broadcast
// has finished and every dispatching thread and worker has left the
// broadcasts' code, at most kEndWaitMs (schedule.h; a host send that never
// returns). When the wait runs out the log says so: the threads left behind
// finish their send in progress and end without sending more, and each keeps
// the DLL loaded until then. While it waits it keeps the module pinned, as
// "停止群发" does (platform/threads.h). True when everything ended in time.
bool EndAllBroadcasts(CommandContext& context, StopReason reason);

}  // namespace tovrel
