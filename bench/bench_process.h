// What the Windows benchmark programs read of their own process: its thread
// count, the folder of its program, and a clock in microseconds.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The threads of this process now; -1 when they cannot be counted.
int ThreadCount();

// The folder of the running program, without a trailing backslash.
std::wstring ExeDirectory();

// The performance counter in microseconds.
std::int64_t NowMicroseconds();

}  // namespace bench
