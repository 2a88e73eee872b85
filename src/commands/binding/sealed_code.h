// A pending verification code as 主人.ini keeps it: salted and hashed, never
// in the clear.
//
// The record is one INI value:
//   pbkdf2-sha256$<iterations>$<salt, 32 hex digits>$<key, 64 hex digits>
// where key is PBKDF2-HMAC-SHA-256 of the code's ten digits with that salt.
// Checking a given code derives its key with the record's salt and iterations
// and compares the keys in constant time. Anything else in the file (a code
// in the clear, a damaged record) is no pending code.
//
// The derivation and the random source of the salt are given (the system's in
// the plug-in). Thread-safe: no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

class Env;
class KeyDerivation;

inline constexpr std::uint32_t kSealIterations = 100000;

// The record of a code with a fresh salt from system's random source; empty
// when the random source or the key derivation failed.
std::string SealVerificationCode(std::string_view code, KeyDerivation& keys, Env& system);

// True when record is a well-formed record and given is the code it seals.
// A given text that is not ten digits is never the code (and costs no
// derivation, however long it is).
bool SealedCodeMatches(std::string_view record, std::string_view given, KeyDerivation& keys);

}  // namespace tovrel
