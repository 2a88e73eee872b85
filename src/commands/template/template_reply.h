// The template reply ("返回" + eight "::" fields): one Markdown template
// message with its keyboard, to the group where the command was given.
//
// The fields, parameters and keyboard are those of a broadcast
// (fields.h, keyboard_composer.h); the template ID is the
// context's current one. Fewer than eight fields answer "参数不足"; without a
// template ID (in either send mode: the reply is always a template message)
// the group hears "未设置模版ID，请在插件设置中选择Markdown并填写模版ID" and
// nothing is sent. The send happens once: no rate-limit handling, no reply
// read, no start or completion message.
//
// Thread contract: runs on the host's calling thread.
#pragma once

#include "commands/command_context.h"
#include "commands/command_outcome.h"
#include "commands/incoming_messages.h"

namespace tovrel {

CommandOutcome SendTemplateReply(CommandContext& context, const GroupMessage& message);

}  // namespace tovrel
