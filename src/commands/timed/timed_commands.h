// The master's commands of scheduled broadcasts, in a group or one-to-one:
//   "定时群发 <when> <command>"  keeps a broadcast command (when.h) to start
//       at that time in this chat: "已添加定时群发#N：01-06 09:00 发群聊（每天）".
//       The command is checked now as its broadcast would check it; a
//       command that would be refused now is refused now, with the same text.
//   "定时列表"   one line per schedule, soonest first, or "没有定时群发".
//   "取消定时 N" "已取消定时群发#N", or "没有定时群发#N".
// The schedules themselves are the context's ScheduleStore (schedule_store.h).
//
// Thread contract: runs on the host's calling thread.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

void RunScheduleBroadcast(CommandContext& context, const GroupMessage& message);
void RunScheduleBroadcast(CommandContext& context, const FriendMessage& message);
void RunListSchedules(CommandContext& context, const GroupMessage& message);
void RunListSchedules(CommandContext& context, const FriendMessage& message);
void RunCancelSchedule(CommandContext& context, const GroupMessage& message);
void RunCancelSchedule(CommandContext& context, const FriendMessage& message);

// "下一个定时群发：#3 01-06 09:00 发群聊", or empty when there is none: the
// line that ends "群发状态" and follows the settings window's last broadcast.
std::string NextScheduleLine(CommandContext& context);

}  // namespace tovrel
