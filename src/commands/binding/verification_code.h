// The master-binding verification code: ten decimal digits drawn from a
// random source (the system's, Env::FillRandom, in the plug-in), and the code
// a user gives back.
//
// Thread-safe: pure functions apart from the random source.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tovrel {

inline constexpr std::size_t kVerificationCodeLength = 10;

// Fills the buffer with random bytes; false when it cannot.
using RandomByteSource = std::function<bool(unsigned char* buffer, std::size_t size)>;

// A code from the given byte source: each digit is a byte below 250 taken
// modulo 10 (bytes 250 to 255 are drawn again), so every digit is equally
// likely. Empty when the source fails.
std::string VerificationCodeFrom(const RandomByteSource& source);

// True for exactly ten ASCII digits.
bool IsVerificationCodeFormat(std::string_view text);

// The code in a "#设置主人 ..." message text: the text without half-width and
// full-width spaces, with the first "#设置主人" removed.
std::string GivenVerificationCode(std::string_view messageText);

// Compares two byte strings of equal length in time that depends only on the
// length, not on where they differ. Different lengths compare unequal.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace tovrel
