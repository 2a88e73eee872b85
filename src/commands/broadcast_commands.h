// The master commands that dispatch hands on: the group and friend
// broadcasts ("发群聊", "发好友"), the template reply ("返回") and the group
// count ("取缓存全部群").
//
// Dispatch has already checked that the sender is the master. Each command
// receives the whole message (group ID, sender, message ID, text) and the
// context, through which it reaches the host and the settings.
//
// Each forwards to the module that holds the command: broadcasts.h,
// template_reply.h, group_count.h.
//
// Thread contract: called on the host's message thread; a broadcast in worker
// mode starts its own threads and returns without waiting for them.
#pragma once

#include "commands/cached_groups.h"
#include "commands/command_context.h"
#include "commands/messages.h"

namespace tovrel {

// How a command that parses "::" fields ended: kTooFewFields after it answered
// "参数不足" (dispatch then returns 0 at once), else kDone.
enum class CommandOutcome { kDone, kTooFewFields };

// "发群聊" + fields: to every group the host has cached.
CommandOutcome RunGroupBroadcast(CommandContext& context, const GroupMessage& message);

// "发好友" + fields: to every user of the sibling plug-in's ID file.
CommandOutcome RunFriendBroadcast(CommandContext& context, const GroupMessage& message);

// "返回" + fields: one Markdown template message with a keyboard to the group.
CommandOutcome RunTemplateReply(CommandContext& context, const GroupMessage& message);

// "取缓存全部群" in a group: the number of cached groups, to the group.
void RunGroupCount(CommandContext& context, const GroupMessage& message);

// "取缓存全部群" one-to-one: the number of cached groups, to the sender.
void RunPrivateGroupCount(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
