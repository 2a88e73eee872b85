// "继续群发": finishes the newest unfinished broadcast (archive.h: it may be
// resumed, was not recalled, and has targets without 已发送).
//
// Master only, in a group or one-to-one. Its targets are the broadcast's
// targets that have no 已发送 row in any of its reports, 失败 and targets
// without any row included (a crash cut those off; one whose send was in
// flight then may get the message twice, and so may one sent in the last
// AppendFile::kBatchMilliseconds before a crash, whose row was still kept in
// the process: at the shortest pace about five). It sends with the job's
// content, mode and template ID, not with today's settings, and is paced,
// retried, bounded, stoppable and reported exactly like a broadcast
// (run.h), in a report of its own, made before anything is sent. Once that
// broadcast is finished, the next "继续群发" takes the next unfinished one.
//
// Answers, where the command came from:
//   "继续群发：上次发群聊共N个群，已发送X个，现在发送剩余的Y个" at the start
//     ("个好友" for a friend broadcast), and how many more are unfinished
//     when there are any; then the broadcast's closing message;
//   kAllSentReply when nothing is left unfinished;
//   kRecalledCannotResumeReply when the last broadcast was recalled;
//   kBroadcastUnderWayReply while a broadcast or a recall is under way;
//   kNothingToResumeReply when there is no broadcast;
//   CannotResumeText (the reason and the path) when the last broadcast
//     cannot be read, does not hold together, or cannot be resumed, or the
//     resume's report cannot be made; nothing is sent then (also to the log).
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
