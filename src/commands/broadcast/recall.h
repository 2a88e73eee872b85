// "撤回群发": takes back the messages of the last broadcast (archive.h), its
// resumes' included, as far as the platform still lets a bot recall its own.
//
// Master only, in a group or one-to-one. A broadcast under way is stopped
// first, as "停止群发" stops it, and its end waited for (not by a thread that
// is itself inside it). Then every 已发送 row of the broadcast's reports is
// a message, unless an earlier recall settled it (已撤回, 已超时, 无消息ID:
// neither tried nor counted again; 撤回失败 and 已停止 are tried again):
//   - one whose reply carried no ID cannot be recalled: 无消息ID;
//   - one sent longer ago than the recall window ([群发] 撤回时限秒数,
//     broadcast_limits.h) is not tried: 已超时. Its age is measured on the
//     monotonic clock when this load sent it, otherwise on the wall clock
//     from the report's time, a time in the future counting as just sent
//     (the platform decides then);
//   - every other is recalled with its kind's recall (kind.h): 已撤回 when
//     the host answers non-zero, 撤回失败 when it answers zero.
// The oldest messages still inside the window go first (they are the
// closest to expiring, so this order recalls the most), kRecallIntervalMs
// (schedule.h) apart on the clock, each checked against the window at the
// moment of its turn; one found past it is 已超时 and takes no turn.
//
// The recall runs on a thread of its own: the command answers
// "开始撤回：上次发群聊已发送的N条消息，其中M条有消息ID" at once. "群发状态"
// shows it and "停止群发" stops it: the messages not tried yet are 已停止.
// The broadcast is marked recalled in the archive before the first call, and
// a recall report is written beside it (archive_names.h) with RecallColumn's
// columns. It ends with "撤回完成：..." (or "撤回已停止：..." with the
// messages not tried) where the command came from. With nothing left to
// take back the answer is kNothingToRecallReply; a broadcast that cannot be
// read is refused with the reason and its path, and nothing is recalled.
//
// Thread-safe: RecallRun's members may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/broadcast/archive.h"
#include "commands/broadcast/delivery_report.h"
#include "commands/broadcast/run_core.h"
#include "commands/command_context.h"
#include "commands/incoming_messages.h"
#include "commands/reply_to.h"

namespace tovrel {

struct RecallCounts {
  std::size_t recalled = 0;
  std::size_t failed = 0;
  std::size_t expired = 0;
  std::size_t withoutId = 0;
  std::size_t notTried = 0;  // stopped before their turn
};

class RecallRun final : public RunCore {
 public:
  RecallRun(CommandContext& context, ReplyTo origin, BroadcastHistory history, std::uint32_t windowSeconds);

  // The messages it works through, and those of them that have an ID.
  std::size_t Messages() const { return messages_.size(); }
  std::size_t WithId() const { return withId_; }

  // Marks the broadcast recalled and opens the report.
  void Open();
  // The whole recall on the calling thread (the recall's own).
  void Run();

  std::string StatusLine() const override;
  RecallCounts Counts() const;

 private:
  enum class Outcome { kRecalled, kFailed, kExpired, kNoId, kStopped };
  void Record(const SentMessage& message, Outcome outcome, const std::string& recalledAt);
  // True when the message is older than the window now.
  bool Expired(const SentMessage& message);
  std::int64_t ElapsedSeconds() const;

  const BroadcastHistory history_;
  const std::uint32_t windowSeconds_;
  std::vector<SentMessage> messages_;
  std::size_t withId_ = 0;
  const std::int64_t startedAt_;
  RecallCounts counts_;
  CsvReport report_;
};

void RunRecallBroadcast(CommandContext& context, const GroupMessage& message);
void RunRecallBroadcast(CommandContext& context, const FriendMessage& message);

}  // namespace tovrel
