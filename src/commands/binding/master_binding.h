// The master test and the master-binding command "#设置主人".
//
// Issuing: "#设置主人" alone issues a ten-digit code from the system's
// cryptographic random source, for the sender who asked and nobody else.
// 主人.ini (in the data folder, kept hidden) stores a salted hash of it with
// the sender and the time, never the code (pending_codes.h): each sender who
// asks holds a pending code of its own, at most eight at once (a ninth takes
// the oldest one's place), and a request from one sender never replaces
// another's code. Only once the write has held is the code printed to the
// host console, naming the sender ("消息推送验证码（用户 X）：" + code), and
// the group asked for it. A code that cannot be made, sealed or stored is
// never shown, since it could never bind: the group hears
// "验证码生成失败，请查看框架日志" and the log says why (the file's path
// included when the write failed). So is a code for a sender who could never
// be bound (below).
//
// Each sender may ask once every ten seconds (code_request_limit.h): a
// request sooner costs no derivation and issues nothing; the first of those
// ten seconds is answered privately "验证码请求过于频繁…", the rest not at
// all. So a stranger who keeps asking neither replaces the operator's code
// nor keeps the plug-in busy.
//
// Binding: "#设置主人" followed by the code (spaces of either width anywhere)
// binds the sender when it is that sender's pending code and less than ten
// minutes old: [主人] 主人 := sender, the code is used up, the log gets
// "设置主人：用户 X 已成为主人（原主人：Y）", the group hears "设置主人成功"
// and the master ID in the context changes. That happens only once the
// master's write has held (read back as written): otherwise nothing changes,
// the code stays pending, the group hears "设置主人失败：无法保存主人，
// 请查看框架日志" and the log says why. The one pending code that an earlier
// version kept ([验证码] 验证码) binds any sender, once, and goes with any
// binding. A sender whose only code is older than ten minutes hears privately
// "验证码已过期…"; any other text after the word, or no pending code, answers
// "验证码错误" to the sender privately and leaves pending codes pending.
//
// Outside input cannot bend the binding:
//   - a sender ID that 主人.ini would not keep byte for byte (a line break,
//     white space or quotes that the profile functions strip, bytes that are
//     no GBK text, see ini_value_rule.h), or an empty one, is answered
//     "验证码错误" before its code is looked at, and gets no code when it asks:
//     nothing is written and the pending codes stay;
//   - each sender has five codes checked a minute; further codes of that
//     minute are answered "验证码错误" without a check, and the host's log
//     gets one line per sender per minute (wrong_code_limit.h). A right code
//     clears its sender's count.
//
// Before Init there is no data folder (data_folder.h): no file is read or
// written, so no code is issued and none can be checked.
//
// Thread-safe: the slow sealing and checking of codes run outside any lock,
// so codes from many threads are handled side by side and never make a
// binding wait. The file work is serialised, and a checked code binds only if
// it is still pending, so one code binds at most once. The console line of a
// code is printed under the same lock as its write, so the console shows the
// codes in the order the file took them. The chat replies are sent outside
// that lock.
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
