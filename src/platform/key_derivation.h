// Salted, deliberately slow hashing of short secrets: PBKDF2 with HMAC-SHA-256
// (RFC 8018), as the system's cryptography provides it (BCrypt on Windows).
//
// Used to keep a secret that must be checked later, such as a pending
// verification code, out of files in the clear. The system's derivation is
// Windows only: the native build has none. The commands reach it through
// KeyDerivation, so that native tests can give them a fast stand-in.
// Thread-safe: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovrel {

// Derives `keySize` bytes into `key` from `secret` (its bytes as they are) and
// `salt` with `iterations` rounds. False when the system refused (no provider,
// zero iterations, or a size it does not support); `key` is then unspecified.
// REQUIRES: salt and key are not null unless their sizes are 0.
bool DeriveKeyPbkdf2Sha256(std::string_view secret, const std::uint8_t* salt, std::size_t saltSize,
                           std::uint32_t iterations, std::uint8_t* key, std::size_t keySize);

// A key derivation by PBKDF2-HMAC-SHA-256's contract (the function above).
// Thread-safe implementations only.
class KeyDerivation {
 public:
  virtual ~KeyDerivation() = default;
  virtual bool DeriveKey(std::string_view secret, const std::uint8_t* salt, std::size_t saltSize,
                         std::uint32_t iterations, std::uint8_t* key, std::size_t keySize) = 0;
};

// DeriveKeyPbkdf2Sha256 behind KeyDerivation (Windows only); lives for the process.
KeyDerivation& SystemKeyDerivation();

}  // namespace tovrel
