// What the Windows benchmark programs read of their own process: its thread
// count and the folder of its program.
#pragma once

#include <string>

namespace bench {

// The threads of this process now; -1 when they cannot be counted.
int ThreadCount();

// The folder of the running program, without a trailing backslash.
std::wstring ExeDirectory();

}  // namespace bench
