// The chat commands' words and the replies of the commands (GBK).
#pragma once

namespace tovrel {

inline constexpr const char* kBindMasterWord = "#设置主人";
inline constexpr const char* kGroupBroadcastWord = "发群聊";
inline constexpr const char* kFriendBroadcastWord = "发好友";
inline constexpr const char* kTemplateReplyWord = "返回";
inline constexpr const char* kGroupCountCommand = "取缓存全部群";

inline constexpr const char* kCodeConsolePrefix = "消息推送验证码：";
inline constexpr const char* kCodeIssuedReply = "\r\n请发送控制台验证码\r\n格式：#设置主人 + 验证码";
inline constexpr const char* kBindSucceededReply = "设置主人成功";
inline constexpr const char* kWrongCodeReply = "验证码错误";

// The broadcasts' and the template reply's answers in the group.
inline constexpr const char* kTooFewFieldsReply = "参数不足";
inline constexpr const char* kGroupStartPrefix = "\r\n开始群发，总共";
inline constexpr const char* kFriendStartPrefix = "\r\n开始群发好友，总共";
inline constexpr const char* kCompletePrefix = "\r\n发送完成，总共";
inline constexpr const char* kGroupUnit = "个群";
inline constexpr const char* kFriendUnit = "个好友";

// The send mode in which broadcasts send plain text from the calling thread;
// any other mode sends Markdown template messages from worker threads.
inline constexpr const char* kPlainTextMode = "纯文本";

}  // namespace tovrel
