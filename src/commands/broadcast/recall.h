// "撤回群发": takes back the messages of the newest broadcast, its resumes'
// included, as far as the platform still lets a bot recall its own.
//
// Master only, in a group or one-to-one. A broadcast under way is stopped
// first, as "停止群发" stops it, and its end waited for. Then every 已发送
// row of the newest job's reports (job_history.h) is a message:
//   - one whose reply carried no ID cannot be recalled: 无消息ID;
//   - one sent longer ago than the recall window ([群发] 撤回时限秒数,
//     broadcast_limits.h) is not tried: 已超时;
//   - every other is recalled with 撤回群聊消息 (a group broadcast) or
//     撤回单聊消息 (a friend broadcast) and its target and ID: 已撤回 when the
//     host answers non-zero, 撤回失败 when it answers zero.
// The oldest messages still inside the window go first (they are the
// closest to expiring, so this order recalls the most), kRecallIntervalMs
// (schedule.h) apart, each checked against the window at the moment of its
// turn; one found past it is 已超时 and takes no turn, so the recalls keep up
// with a broadcast that was sent at the same pace.
//
// The recall runs on a thread of its own, not on the host's thread: the
// command answers "开始撤回：上次发群聊已发送的N条消息，其中M条有消息ID" at
// once. "群发状态" shows it ("撤回：已撤回X/N条，用时M分S秒") and "停止群发"
// stops it: the messages not tried yet are 已停止. It writes a recall report
// beside the job, <base>-撤回.csv (delivery_report.h), with the columns
//   目标,消息ID,结果,发送时间,撤回时间
// and ends with "撤回完成：已撤回X条，撤回失败Y条，超过撤回时限Z条，没有消息ID的W条"
// (or "撤回已停止：..." with the messages not tried) where the command came
// from. With no sent message to take back the answer is
// "没有可以撤回的群发消息"; a job or report that does not hold together is
// refused with the reason and its path, and nothing is recalled.
//
// Thread-safe: RecallRun's members may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/job_history.h"
#include "commands/command_context.h"
#include "commands/incoming_messages.h"
#include "commands/reply_to.h"
#include "platform/event.h"
#include "platform/locks.h"

namespace tovrel {

class RecallRun {
 public:
  RecallRun(CommandContext& context, ReplyTo origin, JobHistory history, std::uint32_t windowSeconds);
  RecallRun(const RecallRun&) = delete;
  RecallRun& operator=(const RecallRun&) = delete;

  // The whole recall on the calling thread (the recall's own).
  void Run();

  // True when this call stopped it.
  bool Stop();
  // True once it is finished, waiting at most `milliseconds` (real time).
  bool WaitUntilFinished(std::uint32_t milliseconds) const;
  std::string StatusLine() const;
  std::size_t Recalled() const;
  // The messages that have an ID.
  std::size_t WithId() const { return withId_; }

 private:
  enum class Outcome { kRecalled, kFailed, kExpired, kNoId, kStopped };
  void Record(const SentMessage& message, Outcome outcome, const std::string& recalledAt);
  std::int64_t ElapsedSeconds() const;

  CommandContext& context_;
  const ReplyTo origin_;
  const JobHistory history_;
  const std::uint32_t windowSeconds_;
  const std::size_t withId_;
  const std::int64_t startedAt_;

  mutable Mutex mutex_;
  mutable ConditionVariable changed_;
  std::size_t counts_[5] = {};
  bool finished_ = false;
  Event stopSignal_;
  CsvReport report_;
};

void RunRecallBroadcast(CommandContext& context, const GroupMessage& message);
void RunRecallBroadcast(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
