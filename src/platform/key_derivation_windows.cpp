#include "platform/key_derivation.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

namespace tovrel {

bool DeriveKeyPbkdf2Sha256(std::string_view secret, const std::uint8_t* salt, std::size_t saltSize,
                           std::uint32_t iterations, std::uint8_t* key, std::size_t keySize) {
  if (iterations == 0 || secret.size() > 0xFFFFFFFFu || saltSize > 0xFFFFFFFFu || keySize > 0xFFFFFFFFu) {
    return false;
  }
  BCRYPT_ALG_HANDLE hmac = nullptr;
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return false;
  }
  // BCrypt takes the password and salt as non-const buffers but only reads them.
  const NTSTATUS status = BCryptDeriveKeyPBKDF2(
      hmac, reinterpret_cast<PUCHAR>(const_cast<char*>(secret.data())), static_cast<ULONG>(secret.size()),
      const_cast<PUCHAR>(salt), static_cast<ULONG>(saltSize), iterations, key, static_cast<ULONG>(keySize), 0);
  BCryptCloseAlgorithmProvider(hmac, 0);
  return BCRYPT_SUCCESS(status);
}

namespace {

class SystemPbkdf2 final : public KeyDerivation {
 public:
  bool DeriveKey(std::string_view secret, const std::uint8_t* salt, std::size_t saltSize, std::uint32_t iterations,
                 std::uint8_t* key, std::size_t keySize) override {
    return DeriveKeyPbkdf2Sha256(secret, salt, saltSize, iterations, key, keySize);
  }
};

}  // namespace

KeyDerivation& SystemKeyDerivation() {
  static SystemPbkdf2 derivation;  // no state: nothing to release at unload
  return derivation;
}

}  // namespace tovrel
