// The broadcasts ("发群聊", "发好友", a row each of the kind table, kind.h).
//
// A broadcast reads its targets first, then the command's fields: fewer
// than eight answer "参数不足" in the group and end it with nothing sent. The
// send mode and the template ID are read once, here: in Markdown mode a
// broadcast needs a template ID, and without one the group hears
// kNoTemplateReply and nothing is sent. With no targets the group hears the
// start message with a line saying why, then the completion, and nothing is
// recorded. Otherwise the run is admitted by the registry (one broadcast of a
// kind at a time: a second one hears kBroadcastUnderWayReply; none while the
// plug-in is being disabled), recorded in the archive, the group hears the
// start message, and the dispatcher hands the targets out (dispatcher.h).
// The run sends the closing message when every target has its result.
//
// Thread contract: runs on the host's calling thread. In plain-text mode the
// whole broadcast runs before it returns (a "停止群发" from another host
// thread ends it early); in Markdown mode it returns after the last worker
// has started, not waiting for them. Either may take minutes, so it keeps
// the module pinned meanwhile (platform/threads.h): a host that unloads the
// plug-in then only drops its own reference, and the plug-in's code and
// state stay until the broadcast has returned into the host.
#pragma once

#include <memory>

#include "commands/broadcast/kind.h"
#include "commands/command_context.h"
#include "commands/command_outcome.h"
#include "commands/incoming_messages.h"

namespace tovrel {

class BroadcastRun;

CommandOutcome StartBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind);

// The rest of every broadcast once its run is admitted and open (a new
// one's or a resume's): the dispatch, and its end, which lets the run finish.
// REQUIRES: the caller pins the module (the dispatch may take minutes).
void DispatchRun(CommandContext& context, const std::shared_ptr<BroadcastRun>& run);

}  // namespace tovrel
