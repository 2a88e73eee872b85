// The substitute host's default scenario, the one the README's first command
// shows: a user binds himself as master with the code read from the host
// console, while a stranger who keeps asking for codes gets a code of his own
// at most every 10 s and leaves the user's code working; a wrong code and a
// stranger are turned away; then the master's
// commands run the plug-in's main job: the group count, a group broadcast in
// plain-text mode and one in Markdown mode (worker threads) with some of the
// platform's rate-limit answers, a friend broadcast to the users of a sample
// sibling-plug-in file, a broadcast against a platform with a rate limit (a
// token bucket, platform_limit.h; its sends folded into a line a second),
// a template reply, the delivery report, "群发帮助" in the group and
// one-to-one, and too few fields; the same
// commands from others are ignored. Every host call is shown; template
// messages with their parameters and keyboards laid out as JSON.
//
// The send mode and template ID are written to config.ini (as the settings
// window does) and read by Enable; the friend file is written under this
// program's 插件数据\Ombrisk\. Running it again over the same folders works.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace host {

using Output = std::function<void(std::string_view utf8)>;

struct ScenarioOptions {
  std::wstring dllPath;
  std::string cachedGroups = "[\"10001\",\"10002\",\"10003\"]";  // GBK JSON
};

// Runs the scenario against the plug-in at options.dllPath, writing what
// happens to out. 0 when every step went as expected, 1 otherwise (the output
// says which step). The plug-in's data folder is used as it is: an earlier
// run's master is simply replaced.
int RunDefaultScenario(const ScenarioOptions& options, const Output& out);

}  // namespace host
