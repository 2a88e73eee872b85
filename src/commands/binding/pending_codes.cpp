#include "commands/binding/pending_codes.h"

#include <cstdio>

#include "commands/text_rules.h"
#include "platform/calendar.h"

namespace tovrel {
namespace {

constexpr char kSeparator = '$';
constexpr std::size_t kStampLength = 15;  // YYYYMMDD-HHMMSS

std::optional<std::int64_t> ParseStamp(std::string_view stamp) {
  if (stamp.size() != kStampLength || stamp[8] != '-') return std::nullopt;
  LocalDateTime when;
  if (!ReadDigits(stamp, 0, 4, when.year) || !ReadDigits(stamp, 4, 2, when.month) ||
      !ReadDigits(stamp, 6, 2, when.day) || !ReadDigits(stamp, 9, 2, when.hour) ||
      !ReadDigits(stamp, 11, 2, when.minute) || !ReadDigits(stamp, 13, 2, when.second)) {
    return std::nullopt;
  }
  if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31 || when.hour > 23 || when.minute > 59 ||
      when.second > 60) {
    return std::nullopt;
  }
  return LocalSeconds(when);
}

std::string FormatStamp(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, year, month, day);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", year, month, day, static_cast<int>(rest / 3600),
                static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60));
  return stamp;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high << 4 | low));
  }
  return bytes;
}

}  // namespace

std::string PendingSlotKey(std::size_t slot) { return std::to_string(slot + 1); }

std::int64_t LocalSeconds(const LocalDateTime& when) {
  return DaysFromCivil(when.year, when.month, when.day) * 86400 + when.hour * 3600 + when.minute * 60 + when.second;
}

std::string PendingCodeValue(const PendingCode& code) {
  return FormatStamp(code.issuedAt) + kSeparator + ToHex(code.sender) + kSeparator + code.record;
}

std::optional<PendingCode> ParsePendingCode(std::string_view value) {
  const std::size_t first = value.find(kSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find(kSeparator, first + 1);
  if (second == std::string_view::npos || second + 1 >= value.size()) return std::nullopt;
  const std::optional<std::int64_t> issuedAt = ParseStamp(value.substr(0, first));
  const std::optional<std::string> sender = FromHex(value.substr(first + 1, second - first - 1));
  if (!issuedAt || !sender) return std::nullopt;
  return PendingCode{*sender, *issuedAt, std::string(value.substr(second + 1))};
}

bool IsFresh(const PendingCode& code, std::int64_t nowSeconds) {
  const std::int64_t age = nowSeconds - code.issuedAt;
  return age >= 0 && age < kCodeLifetimeSeconds;
}

std::size_t SlotForNewCode(const PendingSlots& slots, std::string_view sender, std::int64_t nowSeconds) {
  std::optional<std::size_t> free;
  std::optional<std::size_t> oldest;
  std::int64_t oldestAt = 0;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    const std::optional<PendingCode> code = ParsePendingCode(slots[slot]);
    if (code && code->sender == sender) return slot;
    if (!code || !IsFresh(*code, nowSeconds)) {
      if (!free) free = slot;
    } else if (!oldest || code->issuedAt < oldestAt) {
      oldest = slot;
      oldestAt = code->issuedAt;
    }
  }
  return free ? *free : oldest.value_or(0);
}

}  // namespace tovrel
