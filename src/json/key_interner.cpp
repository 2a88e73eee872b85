#include "json/key_interner.h"

#include "json/arena.h"
#include "json/serializer.h"

namespace tovrel::detail {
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
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::uint32_t hash = name.Hash();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  for (; slots_[i].name; i = (i + 1) & mask) {
    if (slots_[i].hash == hash && TextView(slots_[i].name) == name) return slots_[i].name;
  }
  TextBlock* text = MakeText(name, arena, sizeof(Mark));
  if (!NeedsEscapes(TextView(text))) text->flags |= TextBlock::kPlain;
  Mark& mark = MarkOf(text);
  mark.hash = hash;
  mark.stamp = 0;
  mark.position = 0;
  mark.spare = 0;
  slots_[i] = Slot{hash, text};
  ++used_;
  return text;
}

}  // namespace tovrel::detail
