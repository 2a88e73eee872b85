// The pending verification codes as 主人.ini keeps them: one per sender who
// asked, each bound to that sender, good for ten minutes, at most eight.
//
// [待用验证码] has the keys 1 to 8; each value is one pending code:
//   <issued: YYYYMMDD-HHMMSS, local time>$<sender: its GBK bytes as lower-case hex>$<sealed record>
// where the sealed record is sealed_code.h's (the code itself is never
// kept). The sender is written as hex so that no ID, whatever its bytes, can
// change the line it stands in. An empty value, or one that does not read
// as above, is a free slot.
//
// A code is fresh from its issue for kCodeLifetimeSeconds; one whose issue
// lies ahead of the clock (the clock was set back) is not fresh either. A
// sender's new code takes that sender's slot; otherwise a slot that is free
// or past its lifetime; otherwise the oldest code's.
//
// The 1.1 format of 主人.ini keeps one pending code, for whoever sends it,
// under [验证码] 验证码 (master_file.h); that code still binds any sender once.
//
// Thread-safe: pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tovrel {

inline constexpr std::size_t kPendingCodeSlots = 8;
inline constexpr std::int64_t kCodeLifetimeSeconds = 600;

struct PendingCode {
  std::string sender;
  std::int64_t issuedAt = 0;  // LocalSeconds of the issue
  std::string record;         // the sealed code
};

// The slots' values as the file holds them, slot 1 first.
using PendingSlots = std::array<std::string, kPendingCodeSlots>;

// The key of a slot (0-based index): "1" to "8".
std::string PendingSlotKey(std::size_t slot);

// A local time as seconds since 1970-01-01 00:00:00 of the same calendar
// (no time zone: both sides of a comparison are local).
std::int64_t LocalSeconds(const LocalDateTime& when);

// A slot's value, and back; nothing when the value is no pending code.
std::string PendingCodeValue(const PendingCode& code);
std::optional<PendingCode> ParsePendingCode(std::string_view value);

// True while the code can bind: from its issue for kCodeLifetimeSeconds.
bool IsFresh(const PendingCode& code, std::int64_t nowSeconds);

// The slot (0-based) that a new code of `sender` goes to.
std::size_t SlotForNewCode(const PendingSlots& slots, std::string_view sender, std::int64_t nowSeconds);

}  // namespace tovrel
