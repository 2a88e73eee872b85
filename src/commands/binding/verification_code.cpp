#include "commands/binding/verification_code.h"

#include "commands/command_words.h"
#include "commands/text_rules.h"

namespace tovrel {
namespace {

// The largest multiple of 10 that a byte can reach: bytes at or above it
// would make the digits 0 to 5 likelier than 6 to 9.
constexpr unsigned kUnbiasedByteLimit = 250;

}  // namespace

std::string VerificationCodeFrom(const RandomByteSource& source) {
  std::string code;
  code.reserve(kVerificationCodeLength);
  unsigned char bytes[32];
  while (code.size() < kVerificationCodeLength) {
    if (!source(bytes, sizeof bytes)) return {};
    for (unsigned char byte : bytes) {
      if (byte >= kUnbiasedByteLimit) continue;
      code.push_back(static_cast<char>('0' + byte % 10));
      if (code.size() == kVerificationCodeLength) break;
    }
  }
  return code;
}

bool IsVerificationCodeFormat(std::string_view text) {
  if (text.size() != kVerificationCodeLength) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string GivenVerificationCode(std::string_view messageText) {
  return ReplaceFirst(RemoveSpaces(messageText), kBindMasterWord, "");
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace tovrel
