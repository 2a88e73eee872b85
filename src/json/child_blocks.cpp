#include "json/child_blocks.h"

#include "json/arena.h"

namespace tovrel::detail {
namespace {

InlineItems gNoItems{nullptr, 0, 0};
InlineMembers gNoMembers{nullptr, 0, 0};

bool IsArray(const JsonNode* node) { return node && node->kind == JsonKind::Array; }

}  // namespace

InlineItems* NoItems() { return &gNoItems; }
InlineMembers* NoMembers() { return &gNoMembers; }

Arena* ChildArena(const JsonNode* container) {
  if (!IsContainer(container)) return nullptr;
  if (FormOf(container) == kFormInline) {
    return IsArray(container) ? container->value.items->arena : container->value.members->arena;
  }
  if (FormOf(container) != kFormLinked) return nullptr;
  if (IsArray(container)) return container->value.list ? container->value.list->anchor : nullptr;
  return container->value.table ? container->value.table->order.anchor : nullptr;
}

Arena* HomeArena(const JsonNode* node) {
  if (!(node->form & kInArena)) return nullptr;
  if (IsKept(node)) return KeptArena(node);
  return node->parent ? ChildArena(node->parent) : nullptr;
}

}  // namespace tovrel::detail
