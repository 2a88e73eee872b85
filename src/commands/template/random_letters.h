// Random letters for the ids of keyboard buttons.
//
// The draws come from the system's cryptographic random source
// (platform/random.h), reduced without bias to the range asked for; should
// that source ever fail, a generator stepped from the monotonic clock takes
// over, so a draw always gives a value in range. They do not go through Env:
// a button's id is no secret and nothing depends on its value (a test that
// needs one gives it in the button's options), and the keyboard is composed
// from texts alone, where no Env is at hand. Thread-safe: no shared state.
#pragma once

#include <cstdint>
#include <string>

namespace tovrel {

// A value from low to high, both included. A high of 0 stands for
// 2147483647. REQUIRES: low <= high (after that substitution).
std::int32_t RandomInRange(std::int32_t low, std::int32_t high);

enum class LetterCase : std::int32_t { kLower = 0, kUpper = 1, kMixed = 2 };

// count letters: a to z (kLower), A to Z (kUpper), or each letter's case
// drawn afresh (kMixed, and any other mode value).
std::string RandomLetters(std::int32_t count, LetterCase mode);

}  // namespace tovrel
