// The substitute host's default scenario, the one the README's first command
// shows: a user binds himself as master with the code read from the host
// console, a wrong code and a stranger are turned away, and the master's
// commands are recognised while the same commands from others are ignored.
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
