// "继续群发": finishes the newest broadcast that has a job (job_file.h).
//
// Master only, in a group or one-to-one. Its targets are the job's targets
// that have no 已发送 row in any report of the job (job_history.h): a target
// with no row at all is not sent (a crash or a restart cut it off; one whose
// send was in flight then may get the message twice, at most the worker
// limit of them, and so may one sent in the last AppendFile::kBatchMilliseconds
// before a crash, whose row was still kept in the process: at the 20 ms pace
// about five). It sends with the job's content, mode and template ID, not
// with today's settings, and is paced, retried, bounded, stoppable and
// reported exactly like a broadcast (run.h), in a report of its own,
// <base>-继续k.csv.
//
// Answers, where the command came from:
//   "继续群发：上次发群聊共N个群，已发送X个，现在发送剩余的Y个" at the start
//     ("个好友" for a friend broadcast), then the broadcast's closing message;
//   "上次的群发已全部发送，无需继续" when nothing is left;
//   "有群发正在进行，请等它完成或先发送“停止群发”" while a broadcast or a
//     recall is under way;
//   "没有可以继续的群发" when there is no job;
//   "无法继续群发：<why>（<path>），没有发送任何消息" when the job or a report
//     cannot be read or does not hold together (also to the log).
//
// Thread contract: runs on the host's calling thread for the whole resume,
// as a broadcast does, and keeps the module pinned meanwhile.
#pragma once

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

void RunResumeBroadcast(CommandContext& context, const GroupMessage& message);
void RunResumeBroadcast(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
