#include "commands/command_table.h"

#include "commands/binding/master_binding.h"
#include "commands/broadcast/control.h"
#include "commands/broadcast/group_count.h"
#include "commands/broadcast/group_list_commands.h"
#include "commands/broadcast/help.h"
#include "commands/broadcast/preview.h"
#include "commands/broadcast/recall.h"
#include "commands/broadcast/recent.h"
#include "commands/broadcast/resume.h"
#include "commands/broadcast/start.h"
#include "commands/command_words.h"
#include "commands/reply_to.h"
#include "commands/template/template_reply.h"
#include "commands/text_rules.h"
#include "commands/timed/timed_commands.h"

namespace tovrel {
namespace {

// A command whose handler answers and returns nothing: its result is 0.
template <typename Message, void (*Run)(CommandContext&, const Message&)>
int Answers(CommandContext& context, const Message& message) {
  Run(context, message);
  return 0;
}

int TemplateReplyCommand(CommandContext& context, const GroupMessage& message) {
  SendTemplateReply(context, message);
  return 0;
}

// "群发状态": the runs under way (broadcast/control.h), and the next
// scheduled broadcast when there is one (timed/timed_commands.h).
template <typename Message>
int StatusCommand(CommandContext& context, const Message& message) {
  std::string answer = BroadcastStatus(context);
  const std::string next = NextScheduleLine(context);
  if (!next.empty()) answer += "\r\n" + next;
  Reply(context, ReplyOf(message), answer);
  return 0;
}

int BindMasterCommand(CommandContext& context, const GroupMessage& message) {
  BindMaster(context, message);
  return 1;  // the host takes "#设置主人" as handled
}

template <typename Message>
int PreviewCommand(CommandContext& context, const Message& message) {
  RunBroadcastPreview(context, message);
  return 0;
}

template <BroadcastKind Kind>
int BroadcastStarter(CommandContext& context, const GroupMessage& message) {
  StartBroadcast(context, message, Kind);
  return 0;
}

constexpr GroupCommand kGroupCommands[] = {
    {kBindMasterWord, WordMatch::kPrefix, false, &BindMasterCommand},
    {kGroupBroadcastWord, WordMatch::kPrefix, true, &BroadcastStarter<BroadcastKind::kGroups>},
    {kFriendBroadcastWord, WordMatch::kPrefix, true, &BroadcastStarter<BroadcastKind::kFriends>},
    {kChosenBroadcastWord, WordMatch::kPrefix, true, &BroadcastStarter<BroadcastKind::kChosenGroups>},
    {kTemplateReplyWord, WordMatch::kPrefix, true, &TemplateReplyCommand},
    {kGroupCountCommand, WordMatch::kExact, true, &Answers<GroupMessage, &SendGroupCount>},
    {kStopBroadcastsCommand, WordMatch::kExact, true, &Answers<GroupMessage, &RunStopBroadcasts>},
    {kBroadcastStatusCommand, WordMatch::kExact, true, &StatusCommand<GroupMessage>},
    {kResumeBroadcastCommand, WordMatch::kExact, true, &Answers<GroupMessage, &RunResumeBroadcast>},
    {kRecallBroadcastCommand, WordMatch::kExact, true, &Answers<GroupMessage, &RunRecallBroadcast>},
    {kBroadcastHelpCommand, WordMatch::kExact, true, &Answers<GroupMessage, &RunBroadcastHelp>},
    {kRecentBroadcastsCommand, WordMatch::kExact, true, &Answers<GroupMessage, &RunRecentBroadcasts>},
    {kBroadcastPreviewWord, WordMatch::kPrefix, true, &PreviewCommand<GroupMessage>},
    {kExcludedGroupsWord, WordMatch::kPrefix, true,
     &Answers<GroupMessage, &RunGroupListCommand<GroupListKind::kExcluded>>},
    {kChosenGroupsWord, WordMatch::kPrefix, true, &Answers<GroupMessage, &RunGroupListCommand<GroupListKind::kChosen>>},
    {kScheduleBroadcastWord, WordMatch::kPrefix, true, &Answers<GroupMessage, &RunScheduleBroadcast>},
    {kListSchedulesCommand, WordMatch::kExact, true, &Answers<GroupMessage, &RunListSchedules>},
    {kCancelScheduleWord, WordMatch::kPrefix, true, &Answers<GroupMessage, &RunCancelSchedule>},
};

constexpr FriendCommand kFriendCommands[] = {
    {kGroupCountCommand, WordMatch::kExact, true, &Answers<FriendMessage, &SendPrivateGroupCount>},
    {kStopBroadcastsCommand, WordMatch::kExact, true, &Answers<FriendMessage, &RunStopBroadcasts>},
    {kBroadcastStatusCommand, WordMatch::kExact, true, &StatusCommand<FriendMessage>},
    {kResumeBroadcastCommand, WordMatch::kExact, true, &Answers<FriendMessage, &RunResumeBroadcast>},
    {kRecallBroadcastCommand, WordMatch::kExact, true, &Answers<FriendMessage, &RunRecallBroadcast>},
    {kBroadcastHelpCommand, WordMatch::kExact, true, &Answers<FriendMessage, &RunBroadcastHelp>},
    {kRecentBroadcastsCommand, WordMatch::kExact, true, &Answers<FriendMessage, &RunRecentBroadcasts>},
    {kBroadcastPreviewWord, WordMatch::kPrefix, true, &PreviewCommand<FriendMessage>},
    {kExcludedGroupsWord, WordMatch::kPrefix, true,
     &Answers<FriendMessage, &RunGroupListCommand<GroupListKind::kExcluded>>},
    {kChosenGroupsWord, WordMatch::kPrefix, true,
     &Answers<FriendMessage, &RunGroupListCommand<GroupListKind::kChosen>>},
    {kScheduleBroadcastWord, WordMatch::kPrefix, true, &Answers<FriendMessage, &RunScheduleBroadcast>},
    {kListSchedulesCommand, WordMatch::kExact, true, &Answers<FriendMessage, &RunListSchedules>},
    {kCancelScheduleWord, WordMatch::kPrefix, true, &Answers<FriendMessage, &RunCancelSchedule>},
};

template <typename Command>
const Command* Find(std::span<const Command> table, std::string_view text) {
  const std::string_view word = TrimTypedWhiteSpace(text);
  for (const Command& command : table) {
    const bool matches = command.match == WordMatch::kExact ? word == command.word : StartsWith(text, command.word);
    if (matches) return &command;
  }
  return nullptr;
}

}  // namespace

std::span<const GroupCommand> GroupCommands() { return kGroupCommands; }
std::span<const FriendCommand> FriendCommands() { return kFriendCommands; }

const GroupCommand* FindCommand(std::span<const GroupCommand> table, std::string_view text) {
  return Find(table, text);
}

const FriendCommand* FindCommand(std::span<const FriendCommand> table, std::string_view text) {
  return Find(table, text);
}

}  // namespace tovrel
