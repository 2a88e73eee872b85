// What the commands that send a template message check before they send:
// enough "::" fields, and (for a Markdown send) a template ID. Each check
// answers in the command's group when it fails:
//   - fewer than eight fields: "参数不足";
//   - no template ID: "\r\n未设置模版ID，请在插件设置中选择Markdown并填写模版ID".
// The broadcasts ("发群聊", "发好友"), the template reply ("返回") and the
// preview ("群发预览") share them; the forms that take a ReplyTo answer where
// it says (one-to-one, privately).
//
// Thread contract: runs on the host's calling thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/incoming_messages.h"
#include "commands/reply_to.h"
#include "commands/template/fields.h"

namespace tovrel {

// The command's fields after its word, or nothing after answering "参数不足".
std::optional<BroadcastFields> FieldsOrTooFewReply(CommandContext& context, const GroupMessage& message,
                                                   std::string_view word);

std::optional<BroadcastFields> FieldsOrTooFewReply(CommandContext& context, const ReplyTo& to, std::string_view text,
                                                   std::string_view word);

// The current template ID, or nothing after answering that none is set.
std::optional<std::string> TemplateIdOrRefusal(CommandContext& context, const GroupMessage& message);
std::optional<std::string> TemplateIdOrRefusal(CommandContext& context, const ReplyTo& to);

}  // namespace tovrel
