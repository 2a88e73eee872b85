// The substitute host's interactive mode: an operator types chat lines as a
// chosen user in a chosen group (or one-to-one) and sees, as UTF-8, every
// call the plug-in makes into the host (sends, console lines, lookups), also
// those of its worker threads; a broadcast's sends folded into one line a
// second unless /verbose is on (send_folding.h). /limit puts the platform's
// rate limit in front of every send (platform_limit.h).
#pragma once

#include <string>

namespace host {

struct InteractiveOptions {
  std::wstring dllPath;
  std::string groupId = "10001";  // GBK
  std::string userId = "20001";   // GBK
  std::string cachedGroups = "[\"10001\",\"10002\",\"10003\"]";
};

// Runs until /quit or the end of input. 0 after a normal end, 1 when the
// plug-in cannot be loaded.
int RunInteractive(const InteractiveOptions& options);

}  // namespace host
