// Every text the operator reads from the commands: the chat replies, the
// host-console line of the binding, the host-log lines, and the words of the
// delivery report. GBK, except the report's (UTF-8, as the report is).
//
// In a group the plug-in's replies begin with a line break, one-to-one not:
// the texts here have none, and GroupReplyText puts it in front.
//
// Thread-safe: constants and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/broadcast_limits.h"
#include "commands/send_mode.h"

namespace tovrel {

// text as a reply in a group: the line break that begins it, then text.
std::string GroupReplyText(std::string_view text);

// --- Master binding -------------------------------------------------------------

// "消息推送验证码（用户 X）：1234567890": the console line of a code, naming
// the sender it binds.
std::string CodeConsoleLine(std::string_view sender, std::string_view code);
// The group's answer to a code issued.
inline constexpr const char* kCodeIssuedReply = "请发送控制台验证码\r\n格式：#设置主人 + 验证码";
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
// Every slot held a fresh code: the oldest, `sender`'s, was dropped.
std::string PendingCodeDroppedLine(std::string_view sender);

// --- Commands that take the eight fields ------------------------------------

inline constexpr const char* kTooFewFieldsReply = "参数不足";
// The eight fields by name, as the help text and the reply to too few fields show them.
inline constexpr const char* kFieldsFormat = "标题::内容一::内容二::按钮布局::按钮数据::点击后文字::动作类型::样式";
// kTooFewFieldsReply, then a line with the fields' format after `word` and a
// pointer to the help command.
std::string TooFewFieldsReply(std::string_view word);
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
// text + CR LF + kResumeHint.
std::string WithResumeHint(std::string_view text);

// "停止群发": "已停止群发：已发送X个，未发送Y个".
std::string StoppedAnswer(std::size_t sent, std::size_t notSent);
// "停止群发" and "群发状态" with no broadcast under way.
inline constexpr const char* kNoBroadcastReply = "当前没有进行中的群发";
// "群发状态": "发群聊：已发送X/N个，限流重发R次，放弃G个，用时M分S秒，" + the interval.
// ("失败F个，" before 用时 when some failed.)
std::string StatusLine(std::string_view word, std::size_t sent, std::size_t targets, std::size_t resends,
                       std::size_t givenUp, std::size_t failed, std::int64_t seconds, std::string_view interval);
// After the interval: "，实际每秒发送14.0个，预计还需11分52秒", the time the
// `left` targets take at `perSecond`; no estimate when nothing was sent of late.
std::string RateText(double perSecond, std::size_t left);
// The pacer's interval now: "当前间隔20毫秒", or "当前间隔45毫秒（平台限流）"
// when rate-limit answers widened it.
std::string IntervalText(std::uint32_t milliseconds, bool widened);

// The log lines of a broadcast.
std::string RunStartLine(std::string_view word, std::size_t targets, std::string_view unit, std::string_view mode,
                         std::string_view templateId);
std::string ReportNotWritableLine(std::string_view word, std::string_view path);
// "发群聊进度：已发送X个，剩余Y个，限流重发R次，放弃G个，" + the interval.
std::string ProgressLine(std::string_view word, std::size_t sent, std::size_t remaining, std::size_t resends,
                         std::size_t givenUp, std::string_view interval);
std::string RefusingLine(std::string_view word, unsigned giveUps);
std::string TargetFailedLine(std::string_view word, std::string_view target, std::string_view why);
inline constexpr const char* kNoThreadWhy = "在5秒内无法启动发送线程";
inline constexpr const char* kWorkerFaultWhy = "的发送线程出错";
// "发群聊结束：已发送X个，放弃G个，已停止S个，失败F个，用时M分S秒，平均每秒发送9.8个，记录：path".
std::string RunEndLine(std::string_view word, std::size_t sent, std::size_t givenUp, std::size_t stopped,
                       std::size_t failed, std::int64_t microseconds, bool reportOk, std::string_view reportPath);
std::string StoppedByMasterLine(std::string_view word);
// Disable or Uninit stopped the broadcast; `event` is "插件停用" or "插件卸载".
std::string StoppedByPluginLine(std::string_view word, std::string_view event);
std::string ThreadsStillRunningLine(std::string_view event, unsigned seconds);
inline constexpr const char* kDisableEvent = "插件停用";
inline constexpr const char* kUninitEvent = "插件卸载";

// The group count: "━━━━━━━━━━━━\r\n┃缓存全部群数：" + count + "个群\r\n━━━━━━━━━━━━".
std::string GroupCountText(std::size_t count);

// --- Finishing and taking back a broadcast ("继续群发", "撤回群发") ------------

// What "群发已中止" and "已停止群发" end with when the broadcast can be finished.
inline constexpr const char* kResumeHint = "发送“继续群发”可发送剩余的目标";
inline constexpr const char* kBroadcastUnderWayReply = "有群发正在进行，请等它完成或先发送“停止群发”";
inline constexpr const char* kNothingToResumeReply = "没有可以继续的群发";
inline constexpr const char* kAllSentReply = "上次的群发已全部发送，无需继续";
// "继续群发：上次发群聊共N个群，已发送X个，现在发送剩余的Y个".
std::string ResumeStartText(std::string_view word, std::string_view unit, std::size_t targets, std::size_t sent,
                            std::size_t remaining);
// A job or report that cannot be read or does not hold together.
std::string CannotResumeText(std::string_view why, std::string_view path);
std::string CannotRecallText(std::string_view why, std::string_view path);

inline constexpr const char* kNothingToRecallReply = "没有可以撤回的群发消息";
inline constexpr const char* kRecallUnderWayReply = "撤回正在进行，请等它完成或先发送“停止群发”";
inline constexpr const char* kRecallNotStartedReply = "撤回无法开始：无法启动撤回线程，请稍后再试";
// "开始撤回：上次发群聊已发送的N条消息，其中M条有消息ID".
std::string RecallStartText(std::string_view word, std::size_t messages, std::size_t withId);
std::string RecallDoneText(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId);
std::string RecallStoppedText(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId,
                              std::size_t notTried);
// "撤回：已撤回X/N条，用时M分S秒".
std::string RecallStatusLine(std::size_t recalled, std::size_t toRecall, std::int64_t seconds);
// "停止群发" of a recall: "已停止撤回：已撤回X条，未撤回Y条".
std::string RecallStoppedAnswer(std::size_t recalled, std::size_t notTried);
std::string RecallStartLine(std::string_view base, std::size_t messages, std::size_t withId, unsigned windowSeconds);
std::string RecallEndLine(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId,
                          std::size_t notTried, std::int64_t seconds, bool reportOk, std::string_view reportPath);
std::string RecallStoppedLine();
// The start line's note when the broadcast cannot be finished later.
std::string NotResumableNote(std::string_view why, std::string_view path);
// The start line's note of a resume.
std::string ResumeNote(std::string_view base);

// Why a job file is no job (ParseJobText), and why a job's reports are none.
inline constexpr const char* kJobUnreadable = "任务文件无法读取";
inline constexpr const char* kJobNotUtf8 = "任务文件不是UTF-8文本";
inline constexpr const char* kJobNotJson = "任务文件不是完整的JSON（可能被截断或改坏了）";
inline constexpr const char* kJobNotObject = "任务文件不是JSON对象";
inline constexpr const char* kJobUnknownVersion = "任务文件的版本无法识别";
inline constexpr const char* kJobMemberMissing = "任务文件缺少内容或内容的类型不对";
inline constexpr const char* kJobUnknownKind = "任务文件的群发种类无法识别";
inline constexpr const char* kJobUnknownMode = "任务文件的发送模式无法识别";
inline constexpr const char* kJobNoTemplateId = "任务文件是Markdown模式却没有模版ID";
inline constexpr const char* kJobNoTargets = "任务文件没有目标";
inline constexpr const char* kJobBadTarget = "任务文件的目标列表有误（有空的、重复的或不是文本的目标）";
inline constexpr const char* kJobReportNameWrong = "任务文件里的送达记录名与任务文件不符";
inline constexpr const char* kJobNotWritten = "任务文件无法写入";
inline constexpr const char* kReportNotWrittenWhy = "送达记录无法写入";
inline constexpr const char* kReportUnreadable = "送达记录无法读取";
inline constexpr const char* kReportHeaderWrong = "送达记录的表头不对";
inline constexpr const char* kReportRowWrong = "送达记录的一行格式不对";
inline constexpr const char* kReportForeignTarget = "送达记录里有不属于这次群发的目标";
inline constexpr const char* kReportTimeWrong = "送达记录里已发送的一行没有正确的时间";

// The recall report's header and results (UTF-8).
std::vector<std::string> RecallReportHeaderUtf8();
std::string RecalledUtf8();
std::string RecallFailedUtf8();
std::string ExpiredUtf8();
std::string NoMessageIdUtf8();

// A cached-group reply that is no array of IDs, quoted from its start.
std::string BadCachedGroupsLine(std::string_view reply);

// "M分S秒".
std::string MinutesAndSeconds(std::int64_t seconds);

// --- The delivery report (UTF-8) ----------------------------------------------

std::vector<std::string> DeliveryReportHeaderUtf8();
std::string SentUtf8();
std::string GivenUpUtf8();
std::string StoppedUtf8();
std::string FailedUtf8();

// --- Enable -------------------------------------------------------------------------

std::string UnknownSendModeLine(std::string_view mode);

// --- The last broadcast, as its report tells it ------------------------------------

// "上次群发：发群聊 01-02 20:05，已发送9998/10000，放弃2", and "，失败F" when
// some failed.
std::string LastBroadcastLine(std::string_view word, int month, int day, int hour, int minute, std::size_t sent,
                              std::size_t targets, std::size_t givenUp, std::size_t failed);
inline constexpr const char* kNoLastBroadcastLine = "上次群发：还没有送达记录";
inline constexpr const char* kUnreadableLastBroadcastLine = "上次群发：送达记录无法读取";

// --- The group lists ("排除群", "指定群") ---------------------------------------------
// `word` is the list's word, which also names its file.

// "排除群：添加N个，现在共M个", then "其中K个已在名单里" and "其中K个不在缓存群里"
// on lines of their own when K is not 0.
std::string GroupListAddedReply(std::string_view word, std::size_t added, std::size_t total, std::size_t already,
                                std::size_t notCached);
// "排除群：删除N个，现在共M个", then "其中K个不在名单里" when K is not 0.
std::string GroupListRemovedReply(std::string_view word, std::size_t removed, std::size_t total, std::size_t absent);
// The list: "排除群（共M个）：", then its first `shown` IDs a line each, then
// "…共M个" when that is not all of them; "排除群：名单是空的" when empty.
std::string GroupListReply(std::string_view word, const std::vector<std::string>& ids, std::size_t shown);
std::string GroupListClearedReply(std::string_view word);
// How the commands are written, for a text that is none of them.
std::string GroupListUsageReply(std::string_view word);
// An ID of the command that no group has: "排除群：“ID”不是群号（why），名单没有改动".
std::string GroupListBadIdReply(std::string_view word, std::string_view id, std::string_view why);
std::string GroupListNotWrittenReply(std::string_view word, std::string_view path);
// Why nothing of a list file is used: "排除群名单无法使用：第N行不是群号（why），文件：path".
std::string GroupListBadLineText(std::string_view word, std::size_t line, std::string_view why, std::string_view path);
std::string GroupListUnreadableText(std::string_view word, std::string_view path);
std::string GroupListNoFolderText(std::string_view word);
// Why a text is no group ID (group_list.h).
inline constexpr const char* kIdHasControlCharacter = "含控制字符";
inline constexpr const char* kIdHasSeparator = "含空格、逗号或顿号";
std::string IdTooLongWhy(std::size_t maxBytes);

// --- "群发预览" ------------------------------------------------------------------------

// The line before the preview: "预览：以下是每个目标将收到的消息（发送模式：Markdown，模版ID：X）",
// in plain-text mode "（发送模式：纯文本）" (that mode sends no template).
std::string PreviewLine(SendMode mode, std::string_view templateId);

// --- "群发帮助" ------------------------------------------------------------------------

// One line per command, then the settings in use: the send mode, the template
// ID (or 未设置, a long one cut short), the three [群发] values and the path of
// the last report (or 无). Fits one chat message.
std::string BroadcastHelpText(std::string_view mode, std::string_view templateId, const BroadcastLimits& limits,
                              std::string_view lastReportPath);

// --- The archive of broadcasts (archive.h) -----------------------------------

// Why a broadcast has no targets, under its start message.
inline constexpr const char* kNoCachedGroupsWhy = "没有缓存的群";
inline constexpr const char* kAllExcludedWhy = "目标群都在排除群名单里";
// "发指定群" with an empty or missing 指定群 list.
inline constexpr const char* kNoChosenGroupsReply = "指定群名单是空的，请先发送“指定群 添加 群号”";
// The start message's second line when groups were left out: "已排除M个群".
std::string ExcludedLine(std::size_t excluded);
// The resume's start when groups were excluded since: "（其中K个群已被排除，不再发送）".
std::string ExcludedSinceText(std::size_t excluded);
std::string NoFriendFileWhy(std::string_view path);
std::string NoFriendsWhy(std::string_view path);
// The closing message's line when the platform refused some targets.
std::string PlatformRefusedLine(std::size_t refused);
// The closing message's and end line's note when the broadcast cannot be
// finished by "继续群发".
std::string NotResumableLine(std::string_view why, std::string_view path);
// The log line of the first row that could not be written.
std::string RowNotWrittenLine(std::string_view word, std::string_view path);
// The resume's start: how many more broadcasts are unfinished after it.
std::string UnfinishedLeftText(std::size_t others);
// "群发记录": "#12 发群聊 01-05 09:00 已发送48/50，失败1，放弃1，撤回0，可以继续".
std::string RecentBroadcastLine(std::uint64_t number, std::string_view word, int month, int day, int hour, int minute,
                                std::size_t sent, std::size_t targets, std::size_t failed, std::size_t givenUp,
                                std::size_t recalled, std::string_view state);
std::string UnreadableBroadcastLine(std::uint64_t number, std::string_view word, int month, int day, int hour,
                                    int minute, std::string_view why);
inline constexpr const char* kNoBroadcastsYetReply = "还没有群发记录";
inline constexpr const char* kStateResumable = "可以继续";
inline constexpr const char* kStateDone = "已完成";
inline constexpr const char* kStateRecalled = "已撤回";
inline constexpr const char* kStateNotResumable = "不能继续";
inline constexpr const char* kRecalledCannotResumeReply = "上次的群发已撤回，不能继续";
// A broadcast, resume or recall asked for while Disable or Uninit runs.
inline constexpr const char* kPluginStoppedReply = "插件已停用，没有开始群发";
inline constexpr const char* kRowNotWrittenWhy = "送达记录有一行无法写入";
inline constexpr const char* kResumeReportNotWritten = "继续群发的送达记录无法创建";
inline constexpr const char* kIndexDamaged = "群发编号文件无法读取（可能被改坏了，删除它后插件会重新编号）";
inline constexpr const char* kIndexNotWritten = "群发编号文件无法写入";
// --- Broadcasts at a time the master chose ("定时群发", "定时列表", "取消定时") ------
// `when` is a time as the chat shows it ("01-06 09:00", ShortTimeText), `kind`
// the command's word ("发群聊").

// Why a "定时群发" is refused before anything is kept.
std::string ScheduleUsageReply();
std::string ScheduleTimeUnreadableReply(std::string_view when);
std::string ScheduleTimeNonexistentReply(std::string_view when);
std::string ScheduleDateNonexistentReply(std::string_view when);
std::string ScheduleTimePastReply(std::string_view when);
// More than `days` ahead.
std::string ScheduleTooFarReply(std::string_view when, int days);
std::string ScheduleNoBroadcastReply();
// "定时群发已满（最多50个），请先取消不用的".
std::string SchedulesFullReply(std::size_t limit);
// The schedule file exists but cannot be used: kept as it is, nothing added or cancelled.
std::string ScheduleFileRefusedReply(std::string_view path, std::string_view why);
std::string ScheduleNotSavedReply(std::string_view path);
inline constexpr const char* kSchedulesNotLoadedReply = "定时群发还不能使用：插件尚未启用";
// "已添加定时群发#N：01-06 09:00 发群聊（每天）"; a time of day already past
// today says that it is tomorrow.
std::string ScheduleAddedReply(int number, std::string_view when, std::string_view kind, bool daily, bool tomorrow);
// "定时列表": "#3 01-06 09:00 发群聊 标题 每天" ("一次" for a one-off).
std::string ScheduleListLine(int number, std::string_view when, std::string_view kind, std::string_view title,
                             bool daily);
inline constexpr const char* kNoSchedulesReply = "没有定时群发";
// "已取消定时群发#N", "没有定时群发#N".
std::string ScheduleCancelledReply(int number);
std::string NoSuchScheduleReply(int number);
inline constexpr const char* kCancelScheduleUsageReply = "格式：取消定时 编号（编号见“定时列表”）";
// The line before a scheduled broadcast's start message: "定时群发#N开始",
// with "（比计划晚M分钟）" when it starts late.
std::string ScheduleStartLine(int number, std::int64_t lateMinutes);
// Why a schedule was missed.
enum class MissedBecause { kNotRunning, kClockJump, kBusy };
// "定时群发#N已错过：计划时间01-06 09:00，当时插件没有运行，没有发送".
std::string ScheduleMissedText(int number, std::string_view when, MissedBecause why);
std::string ScheduleMissedLine(int number, std::string_view when, std::string_view kind, MissedBecause why);
std::string ScheduleStartedLine(int number, std::string_view when, std::string_view kind);
std::string ScheduleNotStartedText(int number);
std::string ScheduleFileRefusedLine(std::string_view path, std::string_view why);
std::string ScheduleFileNotWrittenLine(std::string_view path);
std::string ClockJumpLine(std::int64_t seconds);
inline constexpr const char* kScheduleThreadNotStartedLine = "定时群发：无法启动定时线程，到时不会发送";
// "下一个定时群发：#3 01-06 09:00 发群聊".
std::string NextScheduleText(int number, std::string_view when, std::string_view kind);

// Why a schedule file is none (UTF-8 JSON of the shape schedule_file.h states).
inline constexpr const char* kScheduleFileNotUtf8 = "不是UTF-8文本";
inline constexpr const char* kScheduleFileNotJson = "不是完整的JSON（可能被截断或改坏了）";
inline constexpr const char* kScheduleFileWrongShape = "内容的格式不对";
inline constexpr const char* kScheduleFileUnknownVersion = "版本无法识别";
inline constexpr const char* kScheduleFileUnreadable = "无法读取";

}  // namespace tovrel
