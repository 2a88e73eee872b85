#include "commands/broadcasts.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/broadcast_command.h"
#include "commands/broadcast_job.h"
#include "commands/broadcast_registry.h"
#include "commands/broadcast_run.h"
#include "commands/cached_groups.h"
#include "commands/command_checks.h"
#include "commands/command_words.h"
#include "commands/friend_targets.h"
#include "commands/keyboard_composer.h"
#include "commands/retry_schedule.h"
#include "commands/send_reply.h"
#include "commands/text_rules.h"
#include "hostapi/host_api.h"
#include "platform/clock.h"

namespace tovrel {
namespace {

constexpr std::int64_t kPauseBetweenTargetsUs = 20 * 1000;
// A thread that cannot be started is tried again for this long.
constexpr std::int64_t kThreadStartPatienceUs = 5 * 1000 * 1000;

TargetList TargetsOf(CommandContext& context, BroadcastKind kind) {
  if (kind == BroadcastKind::kGroups) return ParseCachedGroups(context.Host());
  return ListSectionKeys(FriendIdFilePath(context.RunDirectory()), kFriendSection);
}

// The dispatching loop of one broadcast, once its start message is out.
class Dispatcher {
 public:
  Dispatcher(CommandContext& context, std::shared_ptr<BroadcastRun> run, BroadcastJob job, std::string plainText,
             const WorkerStarter& startWorker)
      : context_(context),
        run_(std::move(run)),
        job_(std::move(job)),
        plainText_(std::move(plainText)),
        startWorker_(startWorker) {}

  // Hands every target out in order. False when the run was stopped first:
  // the targets not handed out are then recorded as stopped. Should this
  // thread fail inside (out of memory), they are recorded as failed before
  // the failure goes on, so that the run still finishes.
  bool Run() {
    try {
      const bool all = run_->mode() == SendMode::kPlainText ? SendPlainTexts() : StartWorkers();
      if (!all) CompleteFrom(next_, TargetResult::kStopped);
      return all;
    } catch (...) {
      CompleteFrom(next_, TargetResult::kFailed);
      throw;
    }
  }

 private:
  bool SendPlainTexts() {
    for (; next_ < run_->size(); ++next_) {
      PauseMilliseconds(static_cast<std::uint32_t>(kPauseBetweenTargetsUs / 1000));
      if (!run_->HandOut()) return false;
      SendPlainText(next_);
      run_->MaybeLogProgress();
    }
    return true;
  }

  // One target from this thread: a rate-limit answer repeats the send at
  // once, then after the retry schedule's waits, until the target has its
  // result.
  void SendPlainText(std::size_t index) {
    const HostApi& host = context_.Host();
    const std::string& target = run_->target(index);
    for (;;) {
      if (!run_->BeginAttempt(index)) {
        run_->Complete(index, TargetResult::kStopped);
        return;
      }
      const std::string reply = run_->kind() == BroadcastKind::kGroups
                                    ? host.SendGroupMessage(target, plainText_, {}, {})
                                    : host.SendPrivateMessage(target, plainText_, {}, {});
      if (run_->EndAttempt(index, ReadSendReply(reply))) return;
      const std::uint32_t wait = RetryWaitMs(SendMode::kPlainText, run_->Attempts(index));
      if (wait > 0) run_->stopSignal().WaitFor(wait);
    }
  }

  // The 20 ms before a worker's start count from the previous worker's
  // start, so starting one (the plug-in's own work) is inside the 20 ms, not
  // added to it; a start that waited for a free worker slot sets the pace
  // from there.
  bool StartWorkers() {
    WorkerSlots& slots = context_.Broadcasts().workers();
    slots.BeginDispatch();
    struct EndOfDispatch {
      WorkerSlots& slots;
      ~EndOfDispatch() { slots.EndDispatch(); }
    } endOfDispatch{slots};
    std::int64_t startedAt = -1;
    for (; next_ < run_->size(); ++next_) {
      if (startedAt >= 0) {
        PauseUntil(startedAt + kPauseBetweenTargetsUs);
      } else {
        PauseMilliseconds(static_cast<std::uint32_t>(kPauseBetweenTargetsUs / 1000));
      }
      job_.AppendTarget(run_->target(next_));
      if (!StartWorker(next_, startedAt)) return false;
      run_->MaybeLogProgress();
    }
    return true;
  }

  // Starts the worker of one target. False when the run was stopped before
  // it started; true when it started, or when no thread could be had for 5 s
  // (the target then failed).
  bool StartWorker(std::size_t index, std::int64_t& startedAt) {
    WorkerSlots& slots = context_.Broadcasts().workers();
    const std::uint32_t limit = context_.Limits().maxWorkers;
    std::int64_t firstRefusal = -1;
    for (;;) {
      const std::uint64_t slot = slots.Acquire(limit, [this] { return run_->Stopped(); });
      if (slot == 0) return false;
      if (!run_->HandOut()) {
        slots.Cancel(slot);
        return false;
      }
      startedAt = MonotonicMicroseconds();
      const WorkerLaunch launch{VariantOf(run_->kind()), job_.text(), run_, index, slot};
      bool started = false;
      try {
        started = startWorker_(context_, launch);
      } catch (...) {
        slots.Cancel(slot);  // out of memory before a thread was made: the slot is free again
        throw;
      }
      if (started) return true;
      slots.Cancel(slot);
      const std::int64_t now = MonotonicMicroseconds();
      if (firstRefusal < 0) firstRefusal = now;
      if (now - firstRefusal >= kThreadStartPatienceUs) {
        run_->Fail(index, "在5秒内无法启动发送线程");
        return true;
      }
      PauseMilliseconds(static_cast<std::uint32_t>(kPauseBetweenTargetsUs / 1000));
    }
  }

  void CompleteFrom(std::size_t first, TargetResult result) {
    for (std::size_t i = first; i < run_->size(); ++i) run_->Complete(i, result);
  }

  static WorkerVariant VariantOf(BroadcastKind kind) {
    return kind == BroadcastKind::kGroups ? WorkerVariant::kGroup : WorkerVariant::kFriend;
  }

  CommandContext& context_;
  const std::shared_ptr<BroadcastRun> run_;
  BroadcastJob job_;
  const std::string plainText_;
  const WorkerStarter& startWorker_;
  std::size_t next_ = 0;  // the first target not yet handed out
};

}  // namespace

CommandOutcome RunBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind,
                            const WorkerStarter& startWorker) {
  const KindTexts texts = TextsOf(kind);
  const HostApi& host = context.Host();
  const std::string& group = message.groupId;
  const std::string& messageId = message.messageId;

  TargetList targets = TargetsOf(context, kind);
  const std::string count = std::to_string(targets.size());
  const std::optional<BroadcastFields> fields = FieldsOrTooFewReply(context, message, texts.word);
  if (!fields) return CommandOutcome::kTooFewFields;
  const SendMode mode = context.CurrentSendMode();
  // Markdown needs a template ID; plain text carries whatever is set.
  const std::optional<std::string> templateId =
      mode == SendMode::kMarkdown ? TemplateIdOrRefusal(context, message) : context.TemplateId();
  if (!templateId) return CommandOutcome::kRefused;
  host.SendGroupMessage(group, texts.startPrefix + count + texts.unit, {}, messageId);

  BroadcastJob job(fields->title, fields->data1, fields->data2, CommandKeyboard(*fields), group, messageId);
  std::string plainText = ReplaceFirst(message.text, texts.word, "");  // "::" separators included

  auto run =
      std::make_shared<BroadcastRun>(context, kind, mode, std::move(targets), context.Limits(), group, messageId);
  run->Begin(*templateId);
  context.Broadcasts().Add(run);
  // The dispatch ends whatever happens in it, so that the run can finish.
  struct EndOfDispatch {
    BroadcastRun& run;
    bool allHandedOut = false;
    ~EndOfDispatch() { run.EndDispatch(allHandedOut); }
  } end{*run};
  end.allHandedOut = Dispatcher(context, run, std::move(job), std::move(plainText), startWorker).Run();
  if (end.allHandedOut) host.SendGroupMessage(group, kCompletePrefix + count + texts.unit, {}, messageId);
  return CommandOutcome::kDone;
}

}  // namespace tovrel
