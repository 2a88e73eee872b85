// The chat commands' words and the replies of the commands (GBK).
#pragma once

namespace tovrel {

inline constexpr const char* kBindMasterWord = "#设置主人";
inline constexpr const char* kGroupBroadcastWord = "发群聊";
inline constexpr const char* kFriendBroadcastWord = "发好友";
inline constexpr const char* kTemplateReplyWord = "返回";
inline constexpr const char* kGroupCountCommand = "取缓存全部群";
inline constexpr const char* kStopBroadcastsCommand = "停止群发";
inline constexpr const char* kBroadcastStatusCommand = "群发状态";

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

// Markdown sends ("发群聊" and "发好友" in Markdown mode, "返回" always) need
// a template ID.
inline constexpr const char* kNoTemplateReply = "未设置模版ID，请在插件设置中选择Markdown并填写模版ID";

// The end of a broadcast that did not run through: "群发已停止，已发送" + X +
// "/" + N + unit, or the platform's lasting refusal.
inline constexpr const char* kRunStoppedPrefix = "群发已停止，已发送";
inline constexpr const char* kRunRefusedPrefix = "群发已中止：平台持续限流，已发送";

// "停止群发": "已停止群发：已发送" + X + "个，未发送" + Y + "个".
inline constexpr const char* kStoppedReplyPrefix = "已停止群发：已发送";
inline constexpr const char* kStoppedReplyMiddle = "个，未发送";
inline constexpr const char* kStoppedReplySuffix = "个";
// "停止群发" and "群发状态" with no broadcast under way.
inline constexpr const char* kNoBroadcastReply = "当前没有进行中的群发";

// In a group the plug-in's replies begin with a line break; one-to-one not.
inline constexpr const char* kGroupReplyLead = "\r\n";

}  // namespace tovrel
