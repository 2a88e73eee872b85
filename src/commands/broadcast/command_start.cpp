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

// The kind whose word the command begins with; a longer word first would
// matter only if one word began with another, which none does.
const BroadcastKindRow* KindOfCommand(std::string_view commandText) {
  for (const BroadcastKindRow& row : BroadcastKinds()) {
    if (StartsWith(commandText, row.word)) return &row;
  }
  return nullptr;
}

}  // namespace

const char* BroadcastKindWord(std::string_view commandText) {
  const BroadcastKindRow* kind = KindOfCommand(commandText);
  return kind != nullptr ? kind->word : nullptr;
}

std::optional<std::string> BroadcastCommandRefusal(CommandContext& context, std::string_view commandText) {
  const BroadcastKindRow* kind = KindOfCommand(commandText);
  if (kind == nullptr) return std::nullopt;
  if (!ParseBroadcastFields(commandText, kind->word)) return TooFewFieldsReply(kind->word);
  if (context.CurrentSendMode() == SendMode::kMarkdown && context.TemplateId().empty()) {
    return std::string(kNoTemplateReply);
  }
  return std::nullopt;
}

bool BroadcastOfKindUnderWay(CommandContext& context, std::string_view commandText) {
  const BroadcastKindRow* kind = KindOfCommand(commandText);
  if (kind == nullptr) return false;
  for (const std::shared_ptr<BroadcastRun>& run : context.Broadcasts().Broadcasts()) {
    if (run->kind() == kind->kind) return true;
  }
  return false;
}

void StartBroadcastCommand(CommandContext& context, const ReplyTo& origin, std::string_view commandText,
                           std::string_view firstLine) {
  const BroadcastKindRow* kind = KindOfCommand(commandText);
  if (kind == nullptr) return;
  StartBroadcast(context, origin, commandText, kind->kind, firstLine);
}

}  // namespace tovrel
