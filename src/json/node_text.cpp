#include "json/node_text.h"

#include <cstring>

#include "json/arena.h"

namespace tovrel::detail {

void NodeText::Assign(std::u16string_view text, Arena* arena) {
  if (text.empty()) {
    Clear();
    return;
  }
  auto* fresh = static_cast<char16_t*>(AllocateStorage(arena, (text.size() + 1) * sizeof(char16_t)));
  std::memcpy(fresh, text.data(), text.size() * sizeof(char16_t));
  fresh[text.size()] = 0;
  Clear();
  data_ = fresh;
  size_ = static_cast<std::uint32_t>(text.size());
  heap_ = arena == nullptr;
}

void NodeText::FreeHeap() { FreeStorage(data_, true); }

}  // namespace tovrel::detail
