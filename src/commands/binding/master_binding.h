// The master test and the master-binding command "#设置主人".
//
// "#设置主人" alone issues the sender a code of its own (pending_codes.h),
// within the sender's request limit (code_request_limit.h); the code reaches
// the host console, naming the sender, only once 主人.ini holds its salted
// hash, since a code the file does not hold could never bind. "#设置主人" and
// the code (spaces of either width anywhere) binds the sender when it is that
// sender's pending code and still valid, and only once the master's write has
// held. Outside input cannot bend it: a sender ID that 主人.ini would not keep
// byte for byte is refused before any code work (ini_value_rule.h), and each
// sender's wrong codes are limited (wrong_code_limit.h). Every failure is
// answered and logged (operator_texts.h). Before Init there is no data folder:
// nothing is issued or checked.
//
// Thread-safe: the slow sealing and checking run outside any lock, so many
// senders are served side by side; the file work is serialised and a checked
// code binds only if still pending, so a code binds at most once. A code's
// console line is printed under its write's lock, in the file's order.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/incoming_messages.h"

namespace tovrel {

// True when a master is bound (non-empty master ID) and userId equals it byte
// for byte.
bool IsMaster(const CommandContext& context, const std::string& userId);

// The "#设置主人" command of a group message. REQUIRES: message.text begins
// with "#设置主人".
void BindMaster(CommandContext& context, const GroupMessage& message);

}  // namespace tovrel
