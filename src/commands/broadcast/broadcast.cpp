#include "commands/broadcast/broadcast.h"

#include "commands/template/keyboard_composer.h"

namespace tovrel {

Broadcast MakeBroadcast(BroadcastKind kind, SendMode mode, std::string templateId, BroadcastFields fields,
                        std::string plainText, TargetList targets, ReplyTo origin) {
  Broadcast broadcast;
  broadcast.kind = kind;
  broadcast.mode = mode;
  broadcast.templateId = std::move(templateId);
  broadcast.params = MarkdownParams(fields);
  broadcast.keyboard = CommandKeyboard(fields);
  broadcast.fields = std::move(fields);
  broadcast.plainText = std::move(plainText);
  broadcast.targets = std::move(targets);
  broadcast.origin = std::move(origin);
  return broadcast;
}

}  // namespace tovrel
