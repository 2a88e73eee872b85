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

std::string N(std::size_t n) { return std::to_string(n); }

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

}  // namespace

std::string InGroup(std::string_view text) { return Join({kGroupReplyLead, text}); }

std::string CodeConsoleLine(std::string_view sender, std::string_view code) {
  return Join({"消息推送验证码（用户 ", sender, "）：", code});
}

std::string CodeRequestTooSoonReply(int intervalSeconds, int lifetimeMinutes) {
  return Join({"验证码请求过于频繁：每", std::to_string(intervalSeconds), "秒只能请求一次，刚才的验证码",
               std::to_string(lifetimeMinutes), "分钟内有效"});
}

std::string CodeExpiredReply(int lifetimeMinutes) {
  return Join({"验证码已过期（", std::to_string(lifetimeMinutes), "分钟内有效），请重新发送#设置主人"});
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
  return Join({"设置主人：验证码无法写入", path, "，未生成验证码"});
}

std::string NewMasterLine(std::string_view sender, std::string_view previous) {
  return Join({"设置主人：用户 ", sender, " 已成为主人（原主人：", previous.empty() ? "无" : previous, "）"});
}

std::string MasterNotStoredLine(std::string_view sender, std::string_view path) {
  return Join({"设置主人：主人无法写入", path, "，用户 ", sender, " 未能成为主人"});
}

std::string CodeNotClearedLine(std::string_view path) { return Join({"设置主人：用过的验证码无法从", path, "清除"}); }

std::string WrongCodeLimitLine(std::string_view sender, int codesPerMinute) {
  return Join({"设置主人：用户 ", sender, " 一分钟内已发送", std::to_string(codesPerMinute),
               "次错误的验证码，这一分钟结束前不再校验其验证码"});
}

std::string GroupStartText(std::size_t targets) { return Join({"开始群发，总共", N(targets), kGroupUnit}); }
std::string FriendStartText(std::size_t targets) { return Join({"开始群发好友，总共", N(targets), kFriendUnit}); }

std::string CompleteText(std::size_t targets, std::string_view unit) {
  return Join({"发送完成，总共", N(targets), unit});
}

std::string StoppedText(std::size_t sent, std::size_t targets, std::string_view unit) {
  return Join({"群发已停止，已发送", N(sent), "/", N(targets), unit});
}

std::string RefusedText(std::size_t sent, std::size_t targets, std::string_view unit) {
  return Join({"群发已中止：平台持续限流，已发送", N(sent), "/", N(targets), unit});
}

std::string WithResumeHint(std::string_view text) { return Join({text, "\r\n", kResumeHint}); }

std::string StoppedAnswer(std::size_t sent, std::size_t notSent) {
  return Join({"已停止群发：已发送", N(sent), "个，未发送", N(notSent), "个"});
}

std::string StatusLine(std::string_view word, std::size_t sent, std::size_t targets, std::size_t resends,
                       std::size_t givenUp, std::size_t failed, std::int64_t seconds, std::string_view interval) {
  return Join({word, "：已发送", N(sent), "/", N(targets), "个，限流重发", N(resends), "次，放弃", N(givenUp), "个，",
               failed > 0 ? Join({"失败", N(failed), "个，"}) : "", "用时", MinutesAndSeconds(seconds), "，",
               interval});
}

std::string RateText(double perSecond, std::size_t left) {
  const long long tenths = std::llround(perSecond * 10);
  std::string text = Join({"，实际每秒发送", std::to_string(tenths / 10), ".", std::to_string(tenths % 10), "个"});
  if (tenths > 0 && left > 0) {
    text += Join({"，预计还需", MinutesAndSeconds(static_cast<std::int64_t>(std::llround(left / perSecond)))});
  }
  return text;
}

std::string IntervalText(std::uint32_t milliseconds, bool widened) {
  return Join({"当前间隔", std::to_string(milliseconds), "毫秒", widened ? "（平台限流）" : ""});
}

std::string RunStartLine(std::string_view word, std::size_t targets, std::string_view unit, std::string_view mode,
                         std::string_view templateId) {
  return Join({word, "开始：共", N(targets), unit, "，发送模式", mode, "，模版ID：",
               templateId.empty() ? "（空）" : templateId});
}

std::string ReportNotWritableLine(std::string_view word, std::string_view path) {
  return Join({word, "：群发记录无法写入（", path, "），群发照常进行"});
}

std::string ProgressLine(std::string_view word, std::size_t sent, std::size_t remaining, std::size_t resends,
                         std::size_t givenUp, std::string_view interval) {
  return Join({word, "进度：已发送", N(sent), "个，剩余", N(remaining), "个，限流重发", N(resends), "次，放弃",
               N(givenUp), "个，", interval});
}

std::string RefusingLine(std::string_view word, unsigned giveUps) {
  return Join({word, "中止：平台持续限流，连续放弃", std::to_string(giveUps), "个目标，其余目标不再发送"});
}

std::string TargetFailedLine(std::string_view word, std::string_view target, std::string_view why) {
  return Join({word, "：目标", target, why, "，记为失败"});
}

std::string RunEndLine(std::string_view word, std::size_t sent, std::size_t givenUp, std::size_t stopped,
                       std::size_t failed, std::int64_t microseconds, bool reportOk, std::string_view reportPath) {
  // Sends per second with one decimal, rounded; a run shorter than a
  // millisecond counts as one.
  const std::int64_t us = microseconds > 1000 ? microseconds : 1000;
  const std::int64_t tenths = (static_cast<std::int64_t>(sent) * 10000000 + us / 2) / us;
  return Join({word, "结束：已发送", N(sent), "个，放弃", N(givenUp), "个，已停止", N(stopped), "个，失败", N(failed),
               "个，用时", MinutesAndSeconds(microseconds / 1000000), "，平均每秒发送", std::to_string(tenths / 10),
               ".", std::to_string(tenths % 10), "个", reportOk ? "，记录：" : "，记录未能写入：", reportPath});
}

std::string StoppedByMasterLine(std::string_view word) {
  return Join({word, "已由主人停止（", kStopBroadcastsCommand, "）"});
}

std::string StoppedByPluginLine(std::string_view word, std::string_view event) {
  return Join({word, "已停止（", event, "）"});
}

std::string ThreadsStillRunningLine(std::string_view event, unsigned seconds) {
  return Join(
      {event, "：群发的线程在", std::to_string(seconds), "秒内未能全部结束，仍在运行的线程会在手头的发送完成后退出"});
}

std::string ResumeStartText(std::string_view word, std::string_view unit, std::size_t targets, std::size_t sent,
                            std::size_t remaining) {
  return Join({kResumeBroadcastCommand, "：上次", word, "共", N(targets), unit, "，已发送", N(sent),
               "个，现在发送剩余的", N(remaining), "个"});
}

std::string CannotResumeText(std::string_view why, std::string_view path) {
  return Join({"无法继续群发：", why, "（", path, "），没有发送任何消息"});
}

std::string CannotRecallText(std::string_view why, std::string_view path) {
  return Join({"无法撤回群发：", why, "（", path, "），没有撤回任何消息"});
}

std::string RecallStartText(std::string_view word, std::size_t messages, std::size_t withId) {
  return Join({"开始撤回：上次", word, "已发送的", N(messages), "条消息，其中", N(withId), "条有消息ID"});
}

std::string RecallDoneText(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId) {
  return Join({"撤回完成：已撤回", N(recalled), "条，撤回失败", N(failed), "条，超过撤回时限", N(expired),
               "条，没有消息ID的", N(withoutId), "条"});
}

std::string RecallStoppedText(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId,
                              std::size_t notTried) {
  return Join({"撤回已停止：已撤回", N(recalled), "条，撤回失败", N(failed), "条，超过撤回时限", N(expired),
               "条，没有消息ID的", N(withoutId), "条，未撤回", N(notTried), "条"});
}

std::string RecallStatusLine(std::size_t recalled, std::size_t toRecall, std::int64_t seconds) {
  return Join({"撤回：已撤回", N(recalled), "/", N(toRecall), "条，用时", MinutesAndSeconds(seconds)});
}

std::string RecallStoppedAnswer(std::size_t recalled, std::size_t notTried) {
  return Join({"已停止撤回：已撤回", N(recalled), "条，未撤回", N(notTried), "条"});
}

std::string RecallStartLine(std::string_view base, std::size_t messages, std::size_t withId, unsigned windowSeconds) {
  return Join({"撤回群发开始：", base, "，已发送的消息", N(messages), "条，有消息ID的", N(withId), "条，撤回时限",
               std::to_string(windowSeconds), "秒"});
}

std::string RecallEndLine(std::size_t recalled, std::size_t failed, std::size_t expired, std::size_t withoutId,
                          std::size_t notTried, std::int64_t seconds, bool reportOk, std::string_view reportPath) {
  return Join({"撤回群发结束：已撤回", N(recalled), "条，撤回失败", N(failed), "条，超过撤回时限", N(expired),
               "条，没有消息ID的", N(withoutId), "条，未撤回", N(notTried), "条，用时", MinutesAndSeconds(seconds),
               reportOk ? "，记录：" : "，记录未能写入：", reportPath});
}

std::string RecallStoppedLine() { return Join({"撤回群发已由主人停止（", kStopBroadcastsCommand, "）"}); }

std::string NotResumableNote(std::string_view why, std::string_view path) {
  return Join({"；这次群发不能继续（", why, "：", path, "）"});
}

std::string ResumeNote(std::string_view base) { return Join({"；继续", base}); }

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
  return Join({kRuleLine, "\r\n┃缓存全部群数：", N(count), kGroupUnit, "\r\n", kRuleLine});
}

std::string BadCachedGroupsLine(std::string_view reply) {
  std::size_t end = 0;
  while (end < reply.size() && end < kQuotedBytes) end += GbkCharacterLength(reply, end);
  return Join({kGroupCountCommand, "：框架的回复不是群ID的数组，按0个群处理（回复开头：",
               reply.empty() ? std::string_view("（空）") : reply.substr(0, end), end < reply.size() ? "…）" : "）"});
}

std::string MinutesAndSeconds(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return Join({std::to_string(seconds / 60), "分", std::to_string(seconds % 60), "秒"});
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
  return Join({"config.ini 中的发送模式“", mode, "”无法识别，按纯文本发送（可选：纯文本、Markdown）"});
}

std::string LastBroadcastLine(std::string_view word, int month, int day, int hour, int minute, std::size_t sent,
                              std::size_t targets, std::size_t givenUp, std::size_t failed) {
  char when[32];
  std::snprintf(when, sizeof when, " %02d-%02d %02d:%02d", month, day, hour, minute);
  return Join({"上次群发：", word, when, "，已发送", N(sent), "/", N(targets), "，放弃", N(givenUp),
               failed > 0 ? Join({"，失败", N(failed)}) : ""});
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
  return Join({
      "群发帮助（主人命令）\r\n",
      kGroupBroadcastWord,
      "+8个字段：推送到全部缓存群\r\n",
      kFriendBroadcastWord,
      "+8个字段：推送到好友名单\r\n",
      kTemplateReplyWord,
      "+8个字段：在本群发一条模版消息\r\n",
      "8个字段：标题::内容一::内容二::按钮布局::按钮数据::点击后文字::动作类型::样式\r\n",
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
      "重试上限秒数：",
      N(limits.retryLimitSeconds),
      "\r\n",
      "最多线程数：",
      N(limits.maxWorkers),
      "\r\n",
      "撤回时限秒数：",
      N(limits.recallWindowSeconds),
      "\r\n",
      "上次送达记录：",
      lastReportPath.empty() ? std::string_view("无") : lastReportPath,
  });
}

// --- The archive of broadcasts -----------------------------------------------

std::string PendingCodeDroppedLine(std::string_view sender) {
  return Join(
      {"设置主人：待用的验证码已满，用户 ", sender, " 未过期的验证码被作废，需要时请他重新发送", kBindMasterWord});
}

std::string NoFriendFileWhy(std::string_view path) { return Join({"找不到好友名单：", path}); }
std::string NoFriendsWhy(std::string_view path) { return Join({"好友名单里没有用户：", path}); }
std::string PlatformRefusedLine(std::size_t refused) { return Join({"其中", N(refused), "个平台拒收，详见送达记录"}); }

std::string NotResumableLine(std::string_view why, std::string_view path) {
  return Join({"这次群发不能用“", kResumeBroadcastCommand, "”完成：", why, "（", path, "）"});
}

std::string RowNotWrittenLine(std::string_view word, std::string_view path) {
  return Join({word, "：送达记录有一行无法写入（", path, "），这次群发不能再继续，群发照常进行"});
}

namespace {

std::string NumberAndStart(std::uint64_t number, std::string_view word, int month, int day, int hour, int minute) {
  char when[32];
  std::snprintf(when, sizeof when, " %02d-%02d %02d:%02d ", month, day, hour, minute);
  return Join({"#", std::to_string(number), " ", word, when});
}

}  // namespace

std::string RecentBroadcastLine(std::uint64_t number, std::string_view word, int month, int day, int hour, int minute,
                                std::size_t sent, std::size_t targets, std::size_t failed, std::size_t givenUp,
                                std::size_t recalled, std::string_view state) {
  return Join({NumberAndStart(number, word, month, day, hour, minute), "已发送", N(sent), "/", N(targets), "，失败",
               N(failed), "，放弃", N(givenUp), "，撤回", N(recalled), "，", state});
}

std::string UnreadableBroadcastLine(std::uint64_t number, std::string_view word, int month, int day, int hour,
                                    int minute, std::string_view why) {
  return Join({NumberAndStart(number, word, month, day, hour, minute), "记录无法读取：", why});
}

std::string UnfinishedLeftText(std::size_t others) { return Join({"（此后还有", N(others), "次群发未完成）"}); }

}  // namespace tovrel
