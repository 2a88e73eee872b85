/*
 * Hashes a member name under a key that is made on the first call and only read afterwards.
 * NameIndexHash chooses by length between a sum of products and SipHash; both take characters as
 * 16-bit values, so byte and UTF-16 storage of one name agree.
 */
#include "json/name_hash.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/random.h"

namespace tovrel::detail {
namespace {

// Two characters per multilinear word, after one word for the length.
constexpr std::size_t kWords = kNameHashChars / 2 + 1;

struct NameHashKey {
  // 34 entries: the constant, the length's factor and 32 for pairs. A name of 63 characters uses
  // entries 2 to 32 for its pairs and 33 for the odd one.
  std::uint64_t multilinear[kWords + 1];  // the constant term, then one factor per word
  std::uint64_t sip[2];
};

std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

NameHashKey MakeKey() {
  NameHashKey key;
  // The struct is plain 64-bit words, so any bytes form a valid key.
  if (!FillRandomBytes(&key, sizeof key)) {
    // No random source: a key from the clock and this process's addresses,
    // still unknown to whoever writes the text.
    std::uint64_t state = static_cast<std::uint64_t>(MonotonicMicroseconds()) ^
                          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&key)) ^
                          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&MakeKey));
    for (std::uint64_t& k : key.multilinear) k = SplitMix(state);
    for (std::uint64_t& k : key.sip) k = SplitMix(state);
  }
  return key;
}

const NameHashKey& Key() {
  static const NameHashKey key = MakeKey();
  return key;
}

// Character i of the name.
inline std::uint32_t CharAt(const void* data, std::size_t i, bool wide) {
  return wide ? static_cast<const char16_t*>(data)[i] : static_cast<const unsigned char*>(data)[i];
}

std::uint32_t Multilinear(const std::uint64_t* k, const void* data, std::size_t size, bool wide) {
  // Without the length term, "a" and "a" followed by a zero character would give the same sum.
  std::uint64_t sum = k[0] + k[1] * static_cast<std::uint64_t>(size);
  const std::size_t pairs = size / 2;
  std::size_t w = 2;
  if (wide) {
    const auto* u = static_cast<const char16_t*>(data);
    for (std::size_t i = 0; i < pairs; ++i, ++w) {
      // Widened to unsigned before the shift, which could overflow a signed int.
      sum += k[w] * (static_cast<std::uint32_t>(u[2 * i]) | static_cast<std::uint32_t>(u[2 * i + 1]) << 16);
    }
  } else {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < pairs; ++i, ++w) {
      sum += k[w] * (static_cast<std::uint32_t>(b[2 * i]) | static_cast<std::uint32_t>(b[2 * i + 1]) << 16);
    }
  }
  // w already stands at the factor after the last pair.
  if (size & 1) sum += k[w] * CharAt(data, size - 1, wide);
  // The high half is taken because the low bits of the sum depend only on the low bits of the key.
  return static_cast<std::uint32_t>(sum >> 32);
}

// b must lie between 1 and 63, as a shift by 64 is undefined.
inline std::uint64_t Rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = Rotl(v1, 13) ^ v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = Rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = Rotl(v1, 17) ^ v2;
    v2 = Rotl(v2, 32);
  }
  void Absorb(std::uint64_t m) {
    v3 ^= m;
    Round();
    v0 ^= m;
  }
};

// SipHash-1-3 over the characters as 16-bit units, four to a word.
std::uint32_t Sip(const std::uint64_t* k, const void* data, std::size_t size, bool wide) {
  SipState s{k[0] ^ 0x736f6d6570736575ull, k[1] ^ 0x646f72616e646f6dull, k[0] ^ 0x6c7967656e657261ull,
             k[1] ^ 0x7465646279746573ull};
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    std::uint64_t m = 0;
    for (std::size_t j = 0; j < 4; ++j) m |= static_cast<std::uint64_t>(CharAt(data, i + j, wide)) << (16 * j);
    s.Absorb(m);
  }
  // The top byte holds the length in bytes modulo 256 (65 characters give 130, 130 give 4); the up
  // to three remaining characters fill the low 48 bits and cannot touch it.
  std::uint64_t last = static_cast<std::uint64_t>(size * 2) << 56;
  for (std::size_t j = 0; i + j < size; ++j) last |= static_cast<std::uint64_t>(CharAt(data, i + j, wide)) << (16 * j);
  s.Absorb(last);
  // Sets the finish apart from absorbing another word, before the three closing rounds.
  s.v2 ^= 0xff;
  s.Round();
  s.Round();
  s.Round();
  const std::uint64_t h = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

std::uint32_t NameIndexHash(const void* data, std::size_t size, bool wide) noexcept {
  const NameHashKey& key = Key();
  // The limit also guards the key array: a longer name would run past its factors.
  return size <= kNameHashChars ? Multilinear(key.multilinear, data, size, wide) : Sip(key.sip, data, size, wide);
}

}  // namespace tovrel::detail
