// The hash of member names that the document's own indexes use: the chains
// of a member table and of a parsed object's block, and the name table of a
// parse (key_interner.h). It is keyed with random bytes drawn once per
// process, so that no text can be made whose names all fall into one chain:
// names chosen to collide under one key are spread apart under another.
// Names of up to kNameHashChars characters are hashed with a multilinear
// hash (strongly universal: two given names share a 32-bit value for one key
// in 2^32), longer ones with SipHash-1-3. The value depends on the
// characters only, not on how they are stored (narrow or wide).
//
// This is no figure that anything outside the document sees: HashName
// (member_table.h) stays the published hash of a name.
//
// Thread contract: pure; the key is made on first use, once, thread-safely.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovrel::detail {

inline constexpr std::size_t kNameHashChars = 64;

// The hash of size characters at data: bytes (one per character) when wide is
// false, UTF-16 code units otherwise.
std::uint32_t NameIndexHash(const void* data, std::size_t size, bool wide) noexcept;

}  // namespace tovrel::detail
