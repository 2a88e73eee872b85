// The operating system's cryptographic random source.
//
// On Windows this is the system-preferred random number generator
// (BCryptGenRandom); elsewhere it is the kernel's (getrandom). Neither is
// seeded by the caller, so what it returns differs between runs, threads and
// processes. Thread-safe: no shared state.
#pragma once

#include <cstddef>

namespace tovrel {

// Fills `size` bytes at `buffer` with cryptographically strong random bytes.
// False when the system could not deliver them; the buffer's content is then
// unspecified and must not be used. REQUIRES: buffer is not null unless size is 0.
bool FillRandomBytes(void* buffer, std::size_t size);

}  // namespace tovrel
