#include "commands/broadcasts.h"

#include <string>
#include <vector>

#include "commands/broadcast_command.h"
#include "commands/broadcast_job.h"
#include "commands/cached_groups.h"
#include "commands/command_words.h"
#include "commands/friend_targets.h"
#include "commands/keyboard_composer.h"
#include "commands/rate_limit_reader.h"
#include "commands/text_rules.h"
#include "hostapi/host_api.h"
#include "platform/clock.h"

namespace tovrel {
namespace {

constexpr std::int64_t kPauseBetweenTargetsMs = 20;
constexpr const char* kEnterList = "1";  // only the first button enters

struct KindTexts {
  const char* word;
  const char* startPrefix;
  const char* unit;
  WorkerVariant variant;
};

KindTexts TextsOf(BroadcastKind kind) {
  if (kind == BroadcastKind::kGroups) return {kGroupBroadcastWord, kGroupStartPrefix, kGroupUnit, WorkerVariant::kGroup};
  return {kFriendBroadcastWord, kFriendStartPrefix, kFriendUnit, WorkerVariant::kFriend};
}

TargetList TargetsOf(CommandContext& context, BroadcastKind kind) {
  if (kind == BroadcastKind::kGroups) return ParseCachedGroups(context.Host());
  return ListSectionKeys(FriendIdFilePath(context.RunDirectory()), kFriendSection);
}

}  // namespace

CommandOutcome RunBroadcast(CommandContext& context, const GroupMessage& message, BroadcastKind kind,
                            const WorkerStarter& startWorker) {
  const KindTexts texts = TextsOf(kind);
  const HostApi& host = context.Host();
  const std::string& group = message.groupId;
  const std::string& messageId = message.messageId;

  const TargetList targets = TargetsOf(context, kind);
  const std::string count = std::to_string(targets.size());
  const std::vector<std::string> fields = BroadcastCommand(message.text, texts.word);
  if (fields.size() < kBroadcastFieldCount) {
    host.SendGroupMessage(group, kTooFewFieldsReply, {}, messageId);
    return CommandOutcome::kTooFewFields;
  }
  host.SendGroupMessage(group, texts.startPrefix + count + texts.unit, {}, messageId);

  const std::string keyboard =
      ApplyButtonOverrides(ComposeKeyboard(fields[3], fields[4], kEnterList), fields[5], fields[6], fields[7]);
  BroadcastJob job(fields[0], fields[1], fields[2], keyboard, group, messageId);
  const std::string plainText = ReplaceFirst(message.text, texts.word, "");  // "::" separators included
  RateLimitReader reader;  // this call's reply reader, for the plain-text sends

  // The 20 ms before a worker's start count from the previous worker's start,
  // so starting one (the plug-in's own work) is inside the 20 ms, not added
  // to it. After a plain-text send, whose reply and repeats take the host's
  // time, a whole 20 ms pause follows.
  std::int64_t workerStartedAt = -1;
  for (const std::string& target : targets) {
    if (workerStartedAt >= 0) {
      PauseUntil(workerStartedAt + kPauseBetweenTargetsMs * 1000);
    } else {
      PauseMilliseconds(static_cast<std::uint32_t>(kPauseBetweenTargetsMs));
    }
    workerStartedAt = -1;
    if (context.SendMode() == kPlainTextMode) {
      for (;;) {
        const std::string reply = kind == BroadcastKind::kGroups ? host.SendGroupMessage(target, plainText, {}, {})
                                                                 : host.SendPrivateMessage(target, plainText, {}, {});
        if (!reader.IsRateLimited(reply)) break;  // a rate-limit answer repeats the send at once
      }
    } else {
      workerStartedAt = MonotonicMicroseconds();
      job.AppendTarget(target);
      startWorker(context, texts.variant, job.text());
    }
  }

  host.SendGroupMessage(group, kCompletePrefix + count + texts.unit, {}, messageId);
  return CommandOutcome::kDone;
}

}  // namespace tovrel
