// Broadcast workers: one detached thread per target of a broadcast in any
// send mode other than "纯文本", sending the Markdown template message with
// its keyboard.
//
// StartBroadcastWorker copies the job text (broadcast_job.h) into a zero-
// filled hand-off block of its length + 1 bytes and starts a thread on it;
// the thread handle is not kept, nobody waits for the thread, and the block
// belongs to the thread, which copies the text out and frees the block. The
// worker sends to the job's last target with the current template ID of the
// context, reads the reply (RateLimitReader), waits 100 ms while dispatching
// its window messages, and sends again for as long as the reply is the
// rate-limit answer; any other reply, an empty one included, ends it.
//
// Lifetime: workers are neither tracked nor stopped. Each keeps the DLL
// loaded while it runs (platform/threads.h) and releases it as its last act,
// so the host may disable and unload the plug-in meanwhile: the worker
// finishes its send, and the plug-in's state, which the DLL frees only when
// it is really unloaded, outlives every worker. The context passed to
// StartBroadcastWorker must likewise outlive the worker (the plug-in's state
// does).
//
// Should no thread be available, the worker runs at once on the calling
// thread, so its target still gets the message.
//
// Thread contract: StartBroadcastWorker may be called from any thread. A
// worker uses the context's host API bridge and template ID, both safe to
// use from any thread, and a script engine of its own.
#pragma once

#include <string_view>

#include "commands/command_context.h"

namespace tovrel {

enum class WorkerVariant {
  kGroup,   // HostApi::SendGroupMarkdown
  kFriend,  // HostApi::SendPrivateMarkdown
};

void StartBroadcastWorker(CommandContext& context, WorkerVariant variant, std::string_view job);

// A worker's whole run on the calling thread. A job with fewer than four
// fields before its target sends nothing.
void BroadcastWorker(CommandContext& context, WorkerVariant variant, std::string_view job);
inline void GroupBroadcastWorker(CommandContext& context, std::string_view job) {
  BroadcastWorker(context, WorkerVariant::kGroup, job);
}
inline void FriendBroadcastWorker(CommandContext& context, std::string_view job) {
  BroadcastWorker(context, WorkerVariant::kFriend, job);
}

}  // namespace tovrel
