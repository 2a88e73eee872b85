/*
 * Finds or makes the single arena copy of a member name through a linearly probed hash table.
 * Intern makes room, hashes the name, then probes until it meets the name or a free slot, where a
 * new text with a fresh Mark goes.
 */
#include "json/key_interner.h"

#include <cstring>
#include <string>

#include "json/arena.h"
#include "json/serializer.h"

namespace tovrel::detail {
namespace {

constexpr std::uint64_t kMul = 0xff51afd7ed558ccdull;

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * kMul;
  return h ^ (h >> 32);
}

// A quick hash of bytes, eight at a time.
std::uint64_t HashBytes(const void* data, std::size_t n, std::uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  // The length enters the start value because the tail is padded with zeros: a one-byte name and
  // the same byte followed by a zero pack to the same word.
  std::uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ull);
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = Mix(h, word);
  }
  if (n) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < n; ++k) word |= static_cast<std::uint64_t>(p[k]) << (8 * k);
    h = Mix(h, word);
  }
  h ^= h >> 29;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 32);
}

// The hash of a name as it is kept: its bytes when it is ASCII (narrow),
// its code units otherwise.
std::uint64_t HashOf(TextView name, std::string& narrowed) {
  if (!name.wide()) return HashBytes(name.narrow().data(), name.size(), 1);
  // A wide ASCII name must hash like the same name given as bytes, or it would be stored twice.
  if (IsAscii(name.units())) {
    narrowed.resize(name.size());
    NarrowAsciiUnits(name.units().data(), name.size(), narrowed.data());
    return HashBytes(narrowed.data(), narrowed.size(), 1);
  }
  return HashBytes(name.units().data(), name.size() * sizeof(char16_t), 2);
}

}  // namespace

void KeyInterner::Grow() {
  std::vector<Slot> old = std::move(slots_);
  // Sizes stay powers of two, which the mask relies on.
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.name) continue;
    std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
    while (slots_[i].name) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

TextBlock* KeyInterner::Intern(TextView name, Arena* arena) {
  // At most half the slots are used, so every probe reaches a free one; with 64 slots the 33rd
  // name doubles them. Growing moves names, so it comes before i is computed.
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = HashOf(name, narrowed_);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  for (; slots_[i].name; i = (i + 1) & mask) {
    if (slots_[i].hash == hash && TextView(slots_[i].name) == name) return slots_[i].name;
  }
  TextBlock* text = MakeText(name, arena, sizeof(Mark));
  if (!NeedsEscapes(TextView(text))) text->flags |= TextBlock::kPlain;
  Mark& mark = MarkOf(text);
  mark.hash = TextView(text).Hash();
  mark.stamp = 0;
  mark.position = 0;
  mark.spare = 0;
  // The slot is filled last: if MakeText throws, the table holds no half-made name.
  slots_[i] = Slot{hash, text};
  ++used_;
  return text;
}

}  // namespace tovrel::detail
