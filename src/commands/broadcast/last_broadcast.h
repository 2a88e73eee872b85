// The last broadcast as the settings window and "群发帮助" tell it, from the
// archive (archive.h), its resumes counted with it:
//   "上次群发：发群聊 01-02 20:05，已发送9998/10000，放弃2" and "，失败F" when
//   some targets failed; kNoLastBroadcastLine when there is none;
//   kUnreadableLastBroadcastLine when it cannot be read.
//
// Thread-safe: reads files through the context's Env.
#pragma once

#include <string>

#include "commands/command_context.h"

namespace tovrel {

struct LastBroadcast {
  std::string line;
  std::string reportPath;  // its last report (a resume's when it was resumed); empty when none
};

LastBroadcast DescribeLastBroadcast(CommandContext& context);

}  // namespace tovrel
