#include "commands/binding/sealed_code.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "commands/binding/verification_code.h"
#include "commands/text_rules.h"
#include "platform/env.h"
#include "platform/key_derivation.h"

namespace tovrel {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kKeySize = 32;
// Records with more rounds than this are refused rather than run: a damaged
// or planted file must not stall the message thread.
constexpr std::uint32_t kMaxIterations = 10000000;

std::string ToHex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Exactly size * 2 lower-case hex digits into bytes.
bool FromHex(std::string_view hex, std::uint8_t* bytes, std::size_t size) {
  if (hex.size() != size * 2) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

bool ParseIterations(std::string_view text, std::uint32_t& iterations) {
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > kMaxIterations) return false;
  iterations = value;
  return true;
}

}  // namespace

std::string SealVerificationCode(std::string_view code, KeyDerivation& keys, Env& system) {
  std::array<std::uint8_t, kSaltSize> salt;
  std::array<std::uint8_t, kKeySize> key;
  if (!system.FillRandom(salt.data(), salt.size())) return {};
  if (!keys.DeriveKey(code, salt.data(), salt.size(), kSealIterations, key.data(), key.size())) return {};
  return std::string(kScheme) + "$" + std::to_string(kSealIterations) + "$" + ToHex(salt.data(), salt.size()) + "$" +
         ToHex(key.data(), key.size());
}

bool SealedCodeMatches(std::string_view record, std::string_view given, KeyDerivation& keys) {
  if (!IsVerificationCodeFormat(given)) return false;
  if (std::count(record.begin(), record.end(), '$') != 3) return false;
  const std::vector<std::string> fields = SplitText(record, "$");
  if (fields.size() != 4 || fields[0] != kScheme) return false;
  std::uint32_t iterations = 0;
  std::array<std::uint8_t, kSaltSize> salt;
  std::array<std::uint8_t, kKeySize> stored;
  std::array<std::uint8_t, kKeySize> derived;
  if (!ParseIterations(fields[1], iterations) || !FromHex(fields[2], salt.data(), salt.size()) ||
      !FromHex(fields[3], stored.data(), stored.size())) {
    return false;
  }
  if (!keys.DeriveKey(given, salt.data(), salt.size(), iterations, derived.data(), derived.size())) {
    return false;
  }
  return ConstantTimeEquals(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()),
                            std::string_view(reinterpret_cast<const char*>(derived.data()), derived.size()));
}

}  // namespace tovrel
