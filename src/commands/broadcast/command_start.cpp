#include "commands/broadcast/command_start.h"

#include <memory>

#include "commands/broadcast/kind.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast/run.h"
#include "commands/broadcast/start.h"
#include "commands/operator_texts.h"
#include "commands/template/fields.h"
#include "commands/text_rules.h"

namespace tovrel {
namespace {

constexpr BroadcastKind kKinds[] = {BroadcastKind::kGroups, BroadcastKind::kFriends};

std::optional<BroadcastKind> KindOf(std::string_view commandText) {
  for (const BroadcastKind kind : kKinds) {
    if (StartsWith(commandText, TextsOf(kind).word)) return kind;
  }
  return std::nullopt;
}

}  // namespace

const char* BroadcastKindWord(std::string_view commandText) {
  const std::optional<BroadcastKind> kind = KindOf(commandText);
  return kind ? TextsOf(*kind).word : nullptr;
}

std::optional<std::string> BroadcastCommandRefusal(CommandContext& context, std::string_view commandText) {
  const std::optional<BroadcastKind> kind = KindOf(commandText);
  if (!kind) return std::nullopt;
  if (!ParseBroadcastFields(commandText, TextsOf(*kind).word)) return std::string(kTooFewFieldsReply);
  if (context.CurrentSendMode() == SendMode::kMarkdown && context.TemplateId().empty()) {
    return std::string(kNoTemplateReply);
  }
  return std::nullopt;
}

bool BroadcastOfKindUnderWay(CommandContext& context, std::string_view commandText) {
  const std::optional<BroadcastKind> kind = KindOf(commandText);
  if (!kind) return false;
  for (const std::shared_ptr<BroadcastRun>& run : context.Broadcasts().Running()) {
    if (run->broadcast().kind == *kind) return true;
  }
  return false;
}

void StartBroadcastCommand(CommandContext& context, const ReplyTo& origin, std::string_view commandText,
                           std::string_view firstLine) {
  const std::optional<BroadcastKind> kind = KindOf(commandText);
  if (!kind) return;
  StartBroadcast(context, origin, commandText, *kind, firstLine);
}

}  // namespace tovrel
