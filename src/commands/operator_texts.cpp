#include "commands/operator_texts.h"

#include <cmath>
#include <cstdio>

#include "commands/command_words.h"
#include "commands/text_rules.h"
#include "platform/codepage.h"

namespace tovrel {
namespace {

constexpr std::string_view kGroupReplyLead = "\r\n";
// How much of a reply a log line quotes.
constexpr std::size_t kQuotedBytes = 80;

std::string Decimal(std::size_t n) { return std::to_string(n); }

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

}  // namespace

std::string GroupReplyText(std::string_view text) { return Concat({kGroupReplyLead, text}); }

std::string CodeConsoleLine(std::string_view sender, std::string_view code) {
  return Concat({"消息推送验证码（用户 ", sender, "）：", code});
}

std::string CodeRequestTooSoonReply(int intervalSeconds, int lifetimeMinutes) {
  return Concat({"验证码请求过于频繁：每", std::to_string(intervalSeconds), "秒只能请求一次，刚才的验证码",
                 std::to_string(lifetimeMinutes), "分钟内有效"});
}

std::string TooFewFieldsReply(std::string_view word) {
  return Concat(
      {kTooFewFieldsReply, "\r\n格式：", word, kFieldsFormat, "（8个字段，详见", kBroadcastHelpCommand, "）"});
}

std::string CodeExpiredReply(int lifetimeMinutes) {
  return Concat({"验证码已过期（", std::to_string(lifetimeMinutes), "分钟内有效），请重新发送#设置主人"});
}

std::string UnstorableSenderForCodeLine() {
  return "设置主人：发送者的用户ID无法原样存进主人.ini（为空，或含换行、首尾空白、成对引号），未生成验证码";
}

std::string NoDataFolderForCodeLine() {
  return "设置主人：插件还没有数据目录（框架尚未调用Init），验证码无处保存，未生成验证码";
}

std::string NoRandomSourceLine() { return "设置主人：系统的随机数源不可用，未生成验证码"; }

std::string CodeNotSealedLine() { return "设置主人：系统无法计算验证码的哈希，未生成验证码"; }

std::string CodeNotStoredLine(std::string_view path) {
  return Concat({"设置主人：验证码无法写入", path, "，未生成验证码"});
}

std::string NewMasterLine(std::string_view sender, std::string_view previous) {
  return Concat({"设置主人：用户 ", sender, " 已成为主人（原主人：", previous.empty() ? "无" : previous, "）"});
}

std::string MasterNotStoredLine(std::string_view sender, std::string_view path) {
  return Concat({"设置主人：主人无法写入", path, "，用户 ", sender, " 未能成为主人"});
}

std::string CodeNotClearedLine(std::string_view path) { return Concat({"设置主人：用过的验证码无法从", path, "清除"}); }

std::string WrongCodeLimitLine(std::string_view sender, int codesPerMinute) {
  return Concat({"设置主人：用户 ", sender, " 一分钟内已发送", std::to_string(codesPerMinute),
                 "次错误的验证码，这一分钟结束前不再校验其验证码"});
}

std::string GroupStartText(std::size_t targets) { return Concat({"开始群发，总共", Decimal(targets), kGroupUnit}); }
std::string FriendStartText(std::size_t targets) {
  return Concat({"开始群发好友，总共", Decimal(targets), kFriendUnit});
}

std::string CompleteText(std::size_t targets, std::string_view unit) {
  return Concat({"发送完成，总共", Decimal(targets), unit});
}

std::string StoppedText(std::size_t sent, std::size_t targets, std::string_view unit) {
  return Concat({"群发已停止，已发送", Decimal(sent), "/", Decimal(targets), unit});
}

std::string RefusedText(std::size_t sent, std::size_t targets, std::string_view unit) {
  return Concat({"群发已中止：平台持续限流，已发送", Decimal(sent), "/", Decimal(targets), unit});
}

std::string WithResumeHint(std::string_view text) { return Concat({text, "\r\n", kResumeHint}); }

std::string StoppedAnswer(std::size_t sent, std::size_t notSent) {
  return Concat({"已停止群发：已发送", Decimal(sent), "个，未发送", Decimal(notSent), "个"});
}

std::string StatusLine(std::string_view word, std::size_t sent, std::size_t targets, std::size_t resends,
                       std::size_t givenUp, std::size_t failed, std::int64_t seconds, std::string_view interval) {
  return Concat({word, "：已发送", Decimal(sent), "/", Decimal(targets), "个，限流重发", Decimal(resends), "次，放弃",
                 Decimal(givenUp), "个，", failed > 0 ? Concat({"失败", Decimal(failed), "个，"}) : "", "用时",
                 MinutesAndSeconds(seconds), "，", interval});
}

std::string RateText(double perSecond, std::size_t left) {
  const long long tenths = std::llround(perSecond * 10);
  std::string text = Concat({"，实际每秒发送", std::to_string(tenths / 10), ".", std::to_string(tenths % 10), "个"});
  if (tenths > 0 && left > 0) {
    text += Concat({"，预计还需", MinutesAndSeconds(static_cast<std::int64_t>(std::llround(left / perSecond)))});
  }
  return text;
}

std::string IntervalText(std::uint32_t milliseconds, bool widened) {
  return Concat({"当前间隔", std::to_string(milliseconds), "毫秒", widened ? "（平台限流）" : ""});
}

std::string RunStartLine(std::string_view word, std::size_t targets, std::string_view unit, std::string_view mode,
                         std::string_view templateId) {
  return Concat({word, "开始：共", Decimal(targets), unit, "，发送模式", mode, "，模版ID：",
                 templateId.empty() ? "（空）" : templateId});
}

std::string ReportNotWritableLine(std::string_view word, std::string_view path) {
  return Concat({word, "：群发记录无法写入（", path, "），群发照常进行"});
}

std::string ProgressLine(std::string_view word, std::size_t sent, std::size_t remaining, std::size_t resends,
                         std::size_t givenUp, std::string_view interval) {
  return Concat({word, "进度：已发送", Decimal(sent), "个，剩余", Decimal(remaining), "个，限流重发", Decimal(resends),
                 "次，放弃", Decimal(givenUp), "个，", interval});
}

std::string RefusingLine(std::string_view word, unsigned giveUps) {
  return Concat({word, "中止：平台持续限流，连续放弃", std::to_string(giveUps), "个目标，其余目标不再发送"});
}

std::string TargetFailedLine(std::string_view word, std::string_view target, std::string_view why) {
  return Concat({word, "：目标", target, why, "，记为失败"});
}

std::string RunEndLine(std::string_view word, std::size_t sent, std::size_t givenUp, std::size_t stopped,
                       std::size_t failed, std::int64_t microseconds, bool reportOk, std::string_view reportPath) {
  // Sends per second with one decimal, rounded; a run shorter than a
  // millisecond counts as one.
  const std::int64_t us = microseconds > 1000 ? microseconds : 1000;
  const std::int64_t tenths = (static_cast<std::int64_t>(sent) * 10000000 + us / 2) / us;
  return Concat({word, "结束：已发送", Decimal(sent), "个，放弃", Decimal(givenUp), "个，已停止", Decimal(stopped),
                 "个，失败", Decimal(failed), "个，用时", MinutesAndSeconds(microseconds / 1000000), "，平均每秒发送",
                 std::to_string(tenths / 10), ".", std::to_string(tenths % 10), "个",
                 reportOk ? "，记录：" : "，记录未能写入：", reportPath});
}

std::string StoppedByMasterLine(std::string_view word) {
  return Concat({word, "已由主人停止（", kStopBroadcastsCommand, "）"});
}

std::string StoppedByPluginLine(std::string_view word, std::string_view event) {
  return Concat({word, "已停止（", event, "）"});
}

std::string ThreadsStillRunningLine(std::string_view event, unsigned seconds) {
  return Concat(
      {event, "：群发的线程在", std::to_string(seconds), "秒内未能全部结束，仍在运行的线程会在手头的发送完成后退出"});
}

std::string ResumeStartText(std::string_view word, std::string_view unit, std::size_t targets, std::size_t sent,
                            std::size_t remaining) {
  return Concat({kResumeBroadcastCommand, "：上次", word, "共", Decimal(targets), unit, "，已发送", Decimal(sent),
                 "个，现在发送剩余的", Decimal(remaining), "个"});
}

std::string CannotResumeText(std::string_view why, std::string_view path) {
  return Concat({"无法继续群发：", why, "（", path, "），没有发送任何消息"});
}

std::string CannotRecallText(std::string_view why, std::string_view path) {
  return Concat({"无法撤回群发：", why, "（", path, "），没有撤回任何消息"});
}

std::string RecallStartText(std::string_view word, std::size_t messages, std::size_t withId) {
  return Concat({"开始撤回：上次", word, "已发送的", Decimal(messages), "条消息，其中", Decimal(withId), "条有消息ID"});
}

std::string RecallDoneText(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId) {
  return Concat({"撤回完成：已撤回", Decimal(recalled), "条，撤回失败", Decimal(failed), "条，超过撤回时限",
                 Decimal(expired), "条，没有消息ID的", Decimal(withoutId), "条"});
}

std::string RecallStoppedText(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId,
                              std::size_t notTried) {
  return Concat({"撤回已停止：已撤回", Decimal(recalled), "条，撤回失败", Decimal(failed), "条，超过撤回时限",
                 Decimal(expired), "条，没有消息ID的", Decimal(withoutId), "条，未撤回", Decimal(notTried), "条"});
}

std::string RecallStatusLine(std::size_t recalled, std::size_t toRecall, std::int64_t seconds) {
  return Concat({"撤回：已撤回", Decimal(recalled), "/", Decimal(toRecall), "条，用时", MinutesAndSeconds(seconds)});
}

std::string RecallStoppedAnswer(std::size_t recalled, std::size_t notTried) {
  return Concat({"已停止撤回：已撤回", Decimal(recalled), "条，未撤回", Decimal(notTried), "条"});
}

std::string RecallStartLine(std::string_view base, std::size_t messages, std::size_t withId, unsigned windowSeconds) {
  return Concat({"撤回群发开始：", base, "，已发送的消息", Decimal(messages), "条，有消息ID的", Decimal(withId),
                 "条，撤回时限", std::to_string(windowSeconds), "秒"});
}

std::string RecallEndLine(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId,
                          std::size_t notTried, std::int64_t seconds, bool reportOk, std::string_view reportPath) {
  return Concat({"撤回群发结束：已撤回", Decimal(recalled), "条，撤回失败", Decimal(failed), "条，超过撤回时限",
                 Decimal(expired), "条，没有消息ID的", Decimal(withoutId), "条，未撤回", Decimal(notTried), "条，用时",
                 MinutesAndSeconds(seconds), reportOk ? "，记录：" : "，记录未能写入：", reportPath});
}

std::string RecallStoppedLine() { return Concat({"撤回群发已由主人停止（", kStopBroadcastsCommand, "）"}); }

std::string NotResumableNote(std::string_view why, std::string_view path) {
  return Concat({"；这次群发不能继续（", why, "：", path, "）"});
}

std::string ResumeNote(std::string_view base) { return Concat({"；继续", base}); }

std::vector<std::string> RecallReportHeaderUtf8() {
  std::vector<std::string> header;
  for (const char16_t* name : {u"目标", u"消息ID", u"结果", u"发送时间", u"撤回时间"})
    header.push_back(WideToUtf8(name));
  return header;
}

std::string RecalledUtf8() { return WideToUtf8(u"已撤回"); }
std::string RecallFailedUtf8() { return WideToUtf8(u"撤回失败"); }
std::string ExpiredUtf8() { return WideToUtf8(u"已超时"); }
std::string NoMessageIdUtf8() { return WideToUtf8(u"无消息ID"); }

std::string GroupCountText(std::size_t count) {
  constexpr std::string_view kRuleLine = "━━━━━━━━━━━━";
  return Concat({kRuleLine, "\r\n┃缓存全部群数：", Decimal(count), kGroupUnit, "\r\n", kRuleLine});
}

std::string BadCachedGroupsLine(std::string_view reply) {
  std::size_t end = 0;
  while (end < reply.size() && end < kQuotedBytes) end += GbkCharacterLength(reply, end);
  return Concat({kGroupCountCommand, "：框架的回复不是群ID的数组，按0个群处理（回复开头：",
                 reply.empty() ? std::string_view("（空）") : reply.substr(0, end), end < reply.size() ? "…）" : "）"});
}

std::string MinutesAndSeconds(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return Concat({std::to_string(seconds / 60), "分", std::to_string(seconds % 60), "秒"});
}

std::vector<std::string> DeliveryReportHeaderUtf8() {
  std::vector<std::string> header;
  for (const char16_t* name :
       {u"目标", u"尝试次数", u"限流次数", u"结果", u"平台回复", u"开始时间", u"结束时间", u"消息ID"}) {
    header.push_back(WideToUtf8(name));
  }
  return header;
}
std::string SentUtf8() { return WideToUtf8(u"已发送"); }
std::string GivenUpUtf8() { return WideToUtf8(u"放弃"); }
std::string StoppedUtf8() { return WideToUtf8(u"已停止"); }
std::string FailedUtf8() { return WideToUtf8(u"失败"); }

std::string UnknownSendModeLine(std::string_view mode) {
  return Concat({"config.ini 中的发送模式“", mode, "”无法识别，按纯文本发送（可选：纯文本、Markdown）"});
}

std::string LastBroadcastLine(std::string_view word, int month, int day, int hour, int minute, std::size_t sent,
                              std::size_t targets, std::size_t givenUp, std::size_t failed) {
  char when[32];
  std::snprintf(when, sizeof when, " %02d-%02d %02d:%02d", month, day, hour, minute);
  return Concat({"上次群发：", word, when, "，已发送", Decimal(sent), "/", Decimal(targets), "，放弃", Decimal(givenUp),
                 failed > 0 ? Concat({"，失败", Decimal(failed)}) : ""});
}

std::string GroupListAddedReply(std::string_view word, std::size_t added, std::size_t total, std::size_t already,
                                std::size_t notCached) {
  std::string text = Concat({word, "：添加", Decimal(added), "个，现在共", Decimal(total), "个"});
  if (already != 0) text += Concat({"\r\n其中", Decimal(already), "个已在名单里"});
  if (notCached != 0) text += Concat({"\r\n其中", Decimal(notCached), "个不在缓存群里"});
  return text;
}

std::string GroupListRemovedReply(std::string_view word, std::size_t removed, std::size_t total, std::size_t absent) {
  std::string text = Concat({word, "：删除", Decimal(removed), "个，现在共", Decimal(total), "个"});
  if (absent != 0) text += Concat({"\r\n其中", Decimal(absent), "个不在名单里"});
  return text;
}

std::string GroupListReply(std::string_view word, const std::vector<std::string>& ids, std::size_t shown) {
  if (ids.empty()) return Concat({word, "：名单是空的"});
  std::string text = Concat({word, "（共", Decimal(ids.size()), "个）："});
  for (std::size_t i = 0; i < ids.size() && i < shown; ++i) text += Concat({"\r\n", ids[i]});
  if (shown < ids.size()) text += Concat({"\r\n…共", Decimal(ids.size()), "个"});
  return text;
}

std::string GroupListClearedReply(std::string_view word) { return Concat({word, "：已清空，现在共0个"}); }

std::string GroupListUsageReply(std::string_view word) {
  return Concat({word, "的用法：", word, " ", kListAddVerb, " 群号…；", word, " ", kListRemoveVerb, " 群号…；", word,
                 " ", kListShowVerb, "；", word, " ", kListClearVerb, "。群号之间用空格、逗号或“、”分隔"});
}

std::string GroupListBadIdReply(std::string_view word, std::string_view id, std::string_view why) {
  return Concat({word, "：“", id, "”不是群号（", why, "），名单没有改动"});
}

std::string GroupListNotWrittenReply(std::string_view word, std::string_view path) {
  return Concat({word, "：名单无法写入", path, "，名单没有改动"});
}

std::string GroupListBadLineText(std::string_view word, std::size_t line, std::string_view why, std::string_view path) {
  return Concat({word, "名单无法使用：第", Decimal(line), "行不是群号（", why, "），文件：", path});
}

std::string GroupListUnreadableText(std::string_view word, std::string_view path) {
  return Concat({word, "名单无法使用：文件无法读取，文件：", path});
}

std::string GroupListNoFolderText(std::string_view word) {
  return Concat({word, "名单无法使用：插件还没有数据目录（框架尚未调用Init）"});
}

std::string IdTooLongWhy(std::size_t maxBytes) { return Concat({"超过", Decimal(maxBytes), "字节"}); }

std::string PreviewLine(SendMode mode, std::string_view templateId) {
  constexpr std::string_view kLead = "预览：以下是每个目标将收到的消息（发送模式：";
  if (mode == SendMode::kPlainText) return Concat({kLead, kPlainTextModeText, "）"});
  return Concat({kLead, kMarkdownModeText, "，模版ID：", templateId, "）"});
}

std::string BroadcastHelpText(std::string_view mode, std::string_view templateId, const BroadcastLimits& limits,
                              std::string_view lastReportPath) {
  // A template ID is short; one pasted by mistake must not crowd out the rest.
  constexpr std::size_t kShownIdBytes = 32;
  std::size_t idEnd = 0;
  while (idEnd < templateId.size() && idEnd < kShownIdBytes) idEnd += GbkCharacterLength(templateId, idEnd);
  const std::string shownId = templateId.empty()          ? std::string("未设置")
                              : idEnd < templateId.size() ? std::string(templateId.substr(0, idEnd)) + "…"
                                                          : std::string(templateId);
  const std::string listVerbs =
      Concat({" ", kListAddVerb, "/", kListRemoveVerb, "/", kListShowVerb, "/", kListClearVerb});
  // A path as long as the system allows keeps its end, which names the file.
  constexpr std::size_t kShownPathCharacters = 120;
  std::vector<std::size_t> starts;  // of the path's characters
  for (std::size_t at = 0; at < lastReportPath.size(); at += GbkCharacterLength(lastReportPath, at))
    starts.push_back(at);
  const std::string shownPath =
      lastReportPath.empty() ? std::string("无")
      : starts.size() <= kShownPathCharacters
          ? std::string(lastReportPath)
          : "…" + std::string(lastReportPath.substr(starts[starts.size() - (kShownPathCharacters - 1)]));
  std::string text = Concat({
      "群发帮助（主人命令）\r\n",
      kGroupBroadcastWord,
      "+8个字段：推送到全部缓存群\r\n",
      kFriendBroadcastWord,
      "+8个字段：推送到好友名单\r\n",
      kChosenBroadcastWord,
      "+8个字段：推送到指定群名单\r\n",
      kTemplateReplyWord,
      "+8个字段：在本群发一条模版消息\r\n",
      kBroadcastPreviewWord,
      "+8个字段：只发到这里看效果\r\n",
      "8个字段：",
      kFieldsFormat,
      "\r\n",
      kExcludedGroupsWord,
      listVerbs,
      "：推送时不发的群\r\n",
      kChosenGroupsWord,
      listVerbs,
      "：指定推送的群\r\n",
      kBroadcastStatusCommand,
      "：进行中推送的进度\r\n",
      kStopBroadcastsCommand,
      "：停止全部推送\r\n",
      kResumeBroadcastCommand,
      "：发送上次未完成推送的剩余目标\r\n",
      kRecallBroadcastCommand,
      "：撤回上次推送中仍在撤回时限内的消息\r\n",
      kRecentBroadcastsCommand,
      "：最近五次推送的结果\r\n",
      kScheduleBroadcastWord,
      " 时间 群发命令：到时推送\r\n",
      kListSchedulesCommand,
      "：定时的推送\r\n",
      kCancelScheduleWord,
      " 编号：取消定时推送\r\n",
      kGroupCountCommand,
      "：缓存的群数\r\n",
      kBindMasterWord,
      "：绑定主人\r\n",
      kBroadcastHelpCommand,
      "：本说明\r\n",
      "当前设置：\r\n",
      "发送模式：",
      mode,
      "\r\n",
      "模版ID：",
      shownId,
      "\r\n",
  });
  for (const LimitSetting& setting : kLimitSettings)
    text += Concat({setting.key, "：", Decimal(limits.*setting.value), "\r\n"});
  return text + Concat({"上次送达记录：", shownPath});
}

// --- The archive of broadcasts -----------------------------------------------

std::string PendingCodeDroppedLine(std::string_view sender) {
  return Concat(
      {"设置主人：待用的验证码已满，用户 ", sender, " 未过期的验证码被作废，需要时请他重新发送", kBindMasterWord});
}

std::string ExcludedLine(std::size_t excluded) { return Concat({"已排除", Decimal(excluded), "个群"}); }
std::string ExcludedSinceText(std::size_t excluded) {
  return Concat({"（其中", Decimal(excluded), "个群已被排除，不再发送）"});
}

std::string NoFriendFileWhy(std::string_view path) { return Concat({"找不到好友名单：", path}); }
std::string NoFriendsWhy(std::string_view path) { return Concat({"好友名单里没有用户：", path}); }
std::string PlatformRefusedLine(std::size_t refused) {
  return Concat({"其中", Decimal(refused), "个平台拒收，详见送达记录"});
}

std::string NotResumableLine(std::string_view why, std::string_view path) {
  return Concat({"这次群发不能用“", kResumeBroadcastCommand, "”完成：", why, "（", path, "）"});
}

std::string RowNotWrittenLine(std::string_view word, std::string_view path) {
  return Concat({word, "：送达记录有一行无法写入（", path, "），这次群发不能再继续，群发照常进行"});
}

namespace {

std::string NumberAndStart(std::uint64_t number, std::string_view word, int month, int day, int hour, int minute) {
  char when[32];
  std::snprintf(when, sizeof when, " %02d-%02d %02d:%02d ", month, day, hour, minute);
  return Concat({"#", std::to_string(number), " ", word, when});
}

}  // namespace

std::string RecentBroadcastLine(std::uint64_t number, std::string_view word, int month, int day, int hour, int minute,
                                std::size_t sent, std::size_t targets, std::size_t failed, std::size_t givenUp,
                                std::size_t recalled, std::string_view state) {
  return Concat({NumberAndStart(number, word, month, day, hour, minute), "已发送", Decimal(sent), "/", Decimal(targets),
                 "，失败", Decimal(failed), "，放弃", Decimal(givenUp), "，撤回", Decimal(recalled), "，", state});
}

std::string UnreadableBroadcastLine(std::uint64_t number, std::string_view word, int month, int day, int hour,
                                    int minute, std::string_view why) {
  return Concat({NumberAndStart(number, word, month, day, hour, minute), "记录无法读取：", why});
}

std::string UnfinishedLeftText(std::size_t others) { return Concat({"（此后还有", Decimal(others), "次群发未完成）"}); }

std::string ScheduleUsageReply() {
  return Concat({"格式：", kScheduleBroadcastWord,
                 " 时间 群发命令\r\n时间写 09:00、09:00:30、2027-01-06 09:00 或 每天 09:00（本机时间）\r\n"
                 "群发命令是一条完整的发群聊、发好友或发指定群命令（带8个字段）"});
}

std::string ScheduleTimeUnreadableReply(std::string_view when) {
  return Concat({"定时群发的时间“", when, "”看不懂\r\n", ScheduleUsageReply()});
}

std::string ScheduleTimeNonexistentReply(std::string_view when) {
  return Concat({"定时群发的时间“", when, "”不存在：时是0到23，分和秒是0到59"});
}

std::string ScheduleDateNonexistentReply(std::string_view when) { return Concat({"定时群发的日期“", when, "”不存在"}); }

std::string ScheduleTimePastReply(std::string_view when) { return Concat({"定时群发的时间“", when, "”已经过去"}); }

std::string ScheduleTooFarReply(std::string_view when, int days) {
  return Concat({"定时群发的时间“", when, "”太远：最多安排在", Decimal(static_cast<std::size_t>(days)), "天之内"});
}

std::string ScheduleNoBroadcastReply() {
  return Concat({"定时群发的时间后面要跟一条完整的群发命令（发群聊、发好友或发指定群）\r\n", ScheduleUsageReply()});
}

std::string SchedulesFullReply(std::size_t limit) {
  return Concat({"定时群发已满（最多", Decimal(limit), "个），请先取消不用的"});
}

std::string ScheduleFileRefusedReply(std::string_view path, std::string_view why) {
  return Concat({"定时群发文件", why, "，没有使用，也不会改写：", path, "\r\n请修好或移走它，再停用并启用插件"});
}

std::string ScheduleNotSavedReply(std::string_view path) { return Concat({"定时群发没有添加：无法保存到", path}); }

std::string ScheduleAddedReply(int number, std::string_view when, std::string_view kind, bool daily, bool tomorrow) {
  std::string text = Concat({"已添加定时群发#", std::to_string(number), "：", when, " ", kind});
  if (daily) text += tomorrow ? "（每天，今天的时间已过，从明天开始）" : "（每天）";
  if (!daily && tomorrow) text += "（今天的时间已过，明天发送）";
  return text;
}

std::string ScheduleListLine(int number, std::string_view when, std::string_view kind, std::string_view title,
                             bool daily) {
  return Concat({"#", std::to_string(number), " ", when, " ", kind, " ", title, " ", daily ? "每天" : "一次"});
}

std::string ScheduleCancelledReply(int number) { return Concat({"已取消定时群发#", std::to_string(number)}); }

std::string NoSuchScheduleReply(int number) { return Concat({"没有定时群发#", std::to_string(number)}); }

std::string ScheduleStartLine(int number, std::int64_t lateMinutes) {
  std::string text = Concat({"定时群发#", std::to_string(number), "开始"});
  if (lateMinutes > 0) text += Concat({"（比计划晚", std::to_string(lateMinutes), "分钟）"});
  return text;
}

namespace {

std::string_view MissedWhy(MissedBecause why) {
  switch (why) {
    case MissedBecause::kNotRunning: return "当时插件没有运行";
    case MissedBecause::kClockJump: return "电脑时钟跳过了这个时间（调了时钟或电脑休眠）";
    case MissedBecause::kBusy: return "同类的群发一直在进行（等了30分钟）";
  }
  return {};
}

}  // namespace

std::string ScheduleMissedText(int number, std::string_view when, MissedBecause why) {
  return Concat({"定时群发#", std::to_string(number), "已错过：计划时间", when, "，", MissedWhy(why), "，没有发送"});
}

std::string ScheduleMissedLine(int number, std::string_view when, std::string_view kind, MissedBecause why) {
  return Concat({"定时群发#", std::to_string(number), "（", kind, "）已错过：计划时间", when, "，", MissedWhy(why)});
}

std::string ScheduleStartedLine(int number, std::string_view when, std::string_view kind) {
  return Concat({"定时群发#", std::to_string(number), "开始：", kind, "，计划时间", when});
}

std::string ScheduleNotStartedText(int number) {
  return Concat({"定时群发#", std::to_string(number), "没有开始：无法启动发送线程"});
}

std::string ScheduleFileRefusedLine(std::string_view path, std::string_view why) {
  return Concat({"定时群发文件", why, "，没有使用（文件保持原样，不会改写）：", path});
}

std::string ScheduleFileNotWrittenLine(std::string_view path) { return Concat({"定时群发文件无法写入：", path}); }

std::string ClockJumpLine(std::int64_t seconds) {
  return Concat({"定时群发：电脑时钟", seconds > 0 ? "向前" : "向后", "跳了",
                 std::to_string(seconds > 0 ? seconds : -seconds), "秒"});
}

std::string NextScheduleText(int number, std::string_view when, std::string_view kind) {
  return Concat({"下一个定时群发：#", std::to_string(number), " ", when, " ", kind});
}

}  // namespace tovrel
