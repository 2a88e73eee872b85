// The words of the chat commands (GBK). What the commands answer, print and
// log is in operator_texts.h.
#pragma once

namespace tovrel {

inline constexpr const char* kBindMasterWord = "#设置主人";
inline constexpr const char* kGroupBroadcastWord = "发群聊";
inline constexpr const char* kFriendBroadcastWord = "发好友";
inline constexpr const char* kTemplateReplyWord = "返回";
inline constexpr const char* kGroupCountCommand = "取缓存全部群";
inline constexpr const char* kStopBroadcastsCommand = "停止群发";
inline constexpr const char* kBroadcastStatusCommand = "群发状态";
inline constexpr const char* kResumeBroadcastCommand = "继续群发";
inline constexpr const char* kRecallBroadcastCommand = "撤回群发";
inline constexpr const char* kBroadcastHelpCommand = "群发帮助";
inline constexpr const char* kRecentBroadcastsCommand = "群发记录";

}  // namespace tovrel
