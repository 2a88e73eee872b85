// The master test and the master-binding command "#设置主人".
//
// Binding: "#设置主人" alone issues a ten-digit code from the system's
// cryptographic random source, prints "消息推送验证码：" + code to the host
// console and asks the group for it; 主人.ini (in the data folder, kept
// hidden) stores a salted hash of the code under [验证码] 验证码, never the
// code. "#设置主人" followed by the code (spaces of either width anywhere)
// binds the sender: [主人] 主人 := sender, the pending code is used up, the
// group hears "设置主人成功" and the master ID in the context changes. Any
// other text after the word, or no pending code, answers "验证码错误" to the
// sender privately and leaves a pending code pending.
//
// Outside input cannot bend the binding:
//   - a sender ID that 主人.ini would not keep byte for byte (a line break,
//     white space or quotes that the profile functions strip, bytes that are
//     no GBK text, see ini_value_rule.h), or an empty one, is answered
//     "验证码错误" before its code is looked at: nothing is written and the
//     pending code stays for the real master;
//   - each sender has five codes checked a minute; further codes of that
//     minute are answered "验证码错误" without a check, and the host's log
//     gets one line per sender per minute (wrong_code_limit.h).
//
// Before Init there is no data folder: no file is read or written (a bare
// file name would land in the system folder), so no code can be checked.
//
// Thread-safe: the slow check of a code runs outside any lock, so codes from
// many threads are checked side by side and never make a binding wait. The
// file work is serialised, and a checked code binds only if it is still the
// pending one, so one code binds at most once. The host replies are sent
// outside that serialisation.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/messages.h"

namespace tovrel {

// True when a master is bound (non-empty master ID) and userId equals it byte
// for byte.
bool IsMaster(const CommandContext& context, const std::string& userId);

// The "#设置主人" command of a group message. REQUIRES: message.text begins
// with "#设置主人".
void BindMaster(CommandContext& context, const GroupMessage& message);

}  // namespace tovrel
