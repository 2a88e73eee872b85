// Placeholder dispatch until the commands are built: recognises the
// master-binding word only, for the result the host sees.
#include "commands/dispatch.h"

namespace tovrel {

int HandleGroupMessage(CommandContext&, const GroupMessage& message) {
  return message.text.rfind("#设置主人", 0) == 0 ? 1 : 0;
}

int HandleFriendMessage(CommandContext&, const FriendMessage&) { return 0; }

}  // namespace tovrel
