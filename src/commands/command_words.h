// The chat commands' words and the replies of dispatch and master binding (GBK).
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

}  // namespace tovrel
