// Every text the operator reads from the commands: the chat replies, the
// host-console line of the binding, the host-log lines, and the words of the
// delivery report. GBK, except the report's (UTF-8, as the report is).
//
// In a group the plug-in's replies begin with a line break, one-to-one not:
// the texts here have none, and InGroup puts it in front.
//
// Thread-safe: constants and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/broadcast_limits.h"

namespace tovrel {

// The line break that begins every reply in a group, in front of text.
std::string InGroup(std::string_view text);

// --- Master binding -------------------------------------------------------------

// "消息推送验证码（用户 X）：1234567890": the console line of a code, naming
// the sender it binds.
std::string CodeConsoleLine(std::string_view sender, std::string_view code);
// The group's answer to a code issued, good for `lifetimeMinutes`.
std::string CodeIssuedReply(int lifetimeMinutes);
// To the sender privately: asked again within `intervalSeconds`.
std::string CodeRequestTooSoonReply(int intervalSeconds, int lifetimeMinutes);
// To the sender privately: the sender's code is older than `lifetimeMinutes`.
std::string CodeExpiredReply(int lifetimeMinutes);
inline constexpr const char* kBindSucceededReply = "设置主人成功";
inline constexpr const char* kWrongCodeReply = "验证码错误";
// No code could be issued (in the group that asked, with a log line saying why).
inline constexpr const char* kCodeNotIssuedReply = "验证码生成失败，请查看框架日志";
// The right code, but 主人.ini would not keep the new master.
inline constexpr const char* kBindFailedReply = "设置主人失败：无法保存主人，请查看框架日志";

// Why no code was issued, for the log.
std::string NoDataFolderForCodeLine();
std::string UnstorableSenderForCodeLine();
std::string NoRandomSourceLine();
std::string CodeNotSealedLine();
std::string CodeNotStoredLine(std::string_view path);
// "设置主人：用户 X 已成为主人（原主人：Y）", Y "无" when there was none.
std::string NewMasterLine(std::string_view sender, std::string_view previous);
std::string MasterNotStoredLine(std::string_view sender, std::string_view path);
std::string CodeNotClearedLine(std::string_view path);
std::string WrongCodeLimitLine(std::string_view sender, int codesPerMinute);

// --- Commands that take the eight fields ------------------------------------

inline constexpr const char* kTooFewFieldsReply = "参数不足";
// Markdown sends ("发群聊" and "发好友" in Markdown mode, "返回" always) need
// a template ID.
inline constexpr const char* kNoTemplateReply = "未设置模版ID，请在插件设置中选择Markdown并填写模版ID";

// --- Broadcasts -------------------------------------------------------------------
// `word` is the broadcast's command word ("发群聊", "发好友"), `unit` its unit
// ("个群", "个好友").

inline constexpr const char* kGroupUnit = "个群";
inline constexpr const char* kFriendUnit = "个好友";

// "开始群发，总共N个群" / "开始群发好友，总共N个好友".
std::string GroupStartText(std::size_t targets);
std::string FriendStartText(std::size_t targets);
// The three closing messages; a broadcast ends with exactly one of them.
std::string CompleteText(std::size_t targets, std::string_view unit);
std::string StoppedText(std::size_t sent, std::size_t targets, std::string_view unit);
std::string RefusedText(std::size_t sent, std::size_t targets, std::string_view unit);

// "停止群发": "已停止群发：已发送X个，未发送Y个".
std::string StoppedAnswer(std::size_t sent, std::size_t notSent);
// "停止群发" and "群发状态" with no broadcast under way.
inline constexpr const char* kNoBroadcastReply = "当前没有进行中的群发";
// "群发状态": "发群聊：已发送X/N个，限流重发R次，放弃G个，用时M分S秒".
std::string StatusLine(std::string_view word, std::size_t sent, std::size_t targets, std::size_t resends,
                       std::size_t givenUp, std::int64_t seconds);

// The log lines of a broadcast.
std::string RunStartLine(std::string_view word, std::size_t targets, std::string_view unit, std::string_view mode,
                         std::string_view templateId);
std::string ReportNotWritableLine(std::string_view word, std::string_view path);
std::string ProgressLine(std::string_view word, std::size_t sent, std::size_t remaining, std::size_t resends,
                         std::size_t givenUp);
std::string RefusingLine(std::string_view word, unsigned giveUps);
std::string TargetFailedLine(std::string_view word, std::string_view target, std::string_view why);
inline constexpr const char* kNoThreadWhy = "在5秒内无法启动发送线程";
inline constexpr const char* kWorkerFaultWhy = "的发送线程出错";
std::string RunEndLine(std::string_view word, std::size_t sent, std::size_t givenUp, std::size_t stopped,
                       std::size_t failed, std::int64_t seconds, bool reportOk, std::string_view reportPath);
std::string StoppedByMasterLine(std::string_view word);
// Disable or Uninit stopped the broadcast; `event` is "插件停用" or "插件卸载".
std::string StoppedByPluginLine(std::string_view word, std::string_view event);
std::string ThreadsStillRunningLine(std::string_view event, unsigned seconds);
inline constexpr const char* kDisableEvent = "插件停用";
inline constexpr const char* kUninitEvent = "插件卸载";

// The group count: "━━━━━━━━━━━━\r\n┃缓存全部群数：" + count + "个群\r\n━━━━━━━━━━━━".
std::string GroupCountText(std::size_t count);

// A cached-group reply that is no array of IDs, quoted from its start.
std::string BadCachedGroupsLine(std::string_view reply);

// "M分S秒".
std::string MinutesAndSeconds(std::int64_t seconds);

// --- The delivery report (UTF-8) ----------------------------------------------

std::string ReportHeaderUtf8();
std::string SentUtf8();
std::string GivenUpUtf8();
std::string StoppedUtf8();
std::string FailedUtf8();

// --- Enable -------------------------------------------------------------------------

std::string UnknownSendModeLine(std::string_view mode);

// --- The delivery report's columns, read back (UTF-8) --------------------------------

// The title of the result column.
std::string ReportResultTitleUtf8();

// --- The last broadcast, as its report tells it ------------------------------------

// "上次群发：发群聊 01-02 20:05，已发送9998/10000，放弃2".
std::string LastBroadcastLine(std::string_view word, int month, int day, int hour, int minute, std::size_t sent,
                              std::size_t targets, std::size_t givenUp);
inline constexpr const char* kNoLastBroadcastLine = "上次群发：还没有送达记录";
inline constexpr const char* kUnreadableLastBroadcastLine = "上次群发：送达记录无法读取";

// --- "群发帮助" ------------------------------------------------------------------------

// One line per command, then the settings in use: the send mode, the template
// ID (or 未设置, a long one cut short), the three [群发] values and the path of
// the last report (or 无). Fits one chat message.
std::string BroadcastHelpText(std::string_view mode, std::string_view templateId, const BroadcastLimits& limits,
                              std::string_view lastReportPath);

}  // namespace tovrel
