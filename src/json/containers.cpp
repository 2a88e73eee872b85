/*
 * Reads and edits arrays and objects whose children sit either in one parsed block (inline form)
 * or in separately allocated lists (linked form). Lookups work on both forms as they stand, while
 * edits first go through LinkedItems or LinkedMembers, which turn a block into lists that point at
 * the same nodes. A child goes in by three steps: CanAttach, an entry in the list or table, then
 * AttachTo for the parent, the name and the arena reference.
 */
#include "json/containers.h"

#include <memory>
#include <vector>

#include "json/arena.h"

namespace tovrel::detail {
namespace {

bool IsArray(const JsonNode* node) { return node && node->kind == JsonKind::Array; }
bool IsObject(const JsonNode* node) { return node && node->kind == JsonKind::Object; }

}  // namespace

bool CanAttach(const JsonNode* child, const JsonNode* container) {
  if (!IsKept(child)) return true;
  if (!IsArray(container)) return false;
  if (FormOf(container) != kFormLinked) return true;  // linked when it takes the child, with no anchor yet
  const Arena* anchor = container->value.list ? container->value.list->anchor : nullptr;
  // A list keeps at most one arena: with anchor X it takes a kept child of X and refuses one of Y,
  // and with no anchor it takes either.
  return !anchor || anchor == KeptArena(child);
}

void AttachTo(JsonNode* child, JsonNode* container, TextBlock* key) noexcept {
  if (IsKept(child)) {
    // Its arena: the container's lists keep it (CanAttach), with the
    // reference the child held, or with one of their own already.
    Arena* arena = KeptArena(child);
    // For a kept child the container must already be in linked form, since the anchor is reached
    // through value.list.
    Arena*& anchor = container->value.list->anchor;
    if (anchor) {
      // The list already holds a reference to this same arena, so the child's is one too many.
      arena->Release();
    } else {
      anchor = arena;
    }
  }
  child->parent = container;
  if (IsObject(container)) KeyBeside(child) = key;
}

bool ObjectPut(JsonNode* objectNode, TextView name, JsonNode* child) {
  if (!objectNode || !child || !CanAttach(child, objectNode)) return false;
  if (objectNode->kind != JsonKind::Object) {
    // A table holding the member is made before the node's content goes.
    std::unique_ptr<MemberTable, void (*)(MemberTable*)> table(TableMake(), TableFree);
    TextBlock* key = MakeText(name);
    // The old content goes only now, after the table and the name have been made, so running out
    // of memory above leaves the node as it was.
    NodeClearContent(objectNode);
    objectNode->kind = JsonKind::Object;
    SetForm(objectNode, kFormLinked);
    objectNode->value.table = table.release();
    TableAppend(objectNode->value.table, key, child);
    AttachTo(child, objectNode, key);
    return true;
  }
  MemberTable* table = LinkedMembers(objectNode);
  if (!table) return false;
  const std::int32_t p = TableFind(table, name);
  if (p >= 0) {
    // The child takes the old member's place: position and name.
    if (table->order.items[p] == child) return true;
    // The swap comes first, so the slot no longer points to the old node when that is dropped
    // below. The key text stays in the table, and child is given that same text.
    JsonNode* old = TableSwapAt(table, p, child);
    AttachTo(child, objectNode, table->keys[p]);
    NodeDropFromContainer(old);
    return true;
  }
  // Everything that can fail comes first.
  std::unique_ptr<TextBlock, void (*)(TextBlock*)> key(MakeText(name), FreeText);
  // With room made here, the append below has nothing left to allocate. A throw frees key while
  // the table still lacks the name.
  TableReserve(table, 1);
  TableAppend(table, key.get(), child);
  AttachTo(child, objectNode, key.release());
  return true;
}

bool ArrayAppend(JsonNode* arrayNode, JsonNode* child) {
  if (!arrayNode || !child || !CanAttach(child, arrayNode)) return false;
  if (arrayNode->kind != JsonKind::Array) {
    // A list holding the item is made before the node's content goes.
    std::unique_ptr<NodeList, void (*)(NodeList*)> list(ListMake(), ListFree);
    ListAppend(list.get(), child);
    NodeClearContent(arrayNode);
    arrayNode->kind = JsonKind::Array;
    SetForm(arrayNode, kFormLinked);
    arrayNode->value.list = list.release();
    // This has to follow the assignment of value.list, where a kept child's arena is put.
    AttachTo(child, arrayNode);
    return true;
  }
  NodeList* list = LinkedItems(arrayNode);
  if (!list) return false;
  ListAppend(list, child);
  AttachTo(child, arrayNode);
  return true;
}

// For an inline container this first builds the linked lists, which can throw before anything is
// removed. The node keeps its address through that, so the search by pointer still finds it.
void NodeDetach(JsonNode* node) {
  JsonNode* container = node ? ContainerOf(node) : nullptr;
  if (!container) return;
  if (container->kind == JsonKind::Array) {
    ListRemove(LinkedItems(container), node);
  } else if (container->kind == JsonKind::Object) {
    ObjectRemoveNode(LinkedMembers(container), node);
  }
  NodeForgetContainer(node);
}

JsonNode* ItemAt(const JsonNode* array, std::int32_t index) {
  if (!IsArray(array)) return nullptr;
  const ChildView items = ChildrenOf(array);
  return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)]
                                                                      : nullptr;
}

JsonNode* MemberAt(const JsonNode* object, std::int32_t index) {
  if (!IsObject(object)) return nullptr;
  const ChildView members = ChildrenOf(object);
  return index >= 0 && static_cast<std::size_t>(index) < members.size() ? members[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

JsonNode* FindMember(const JsonNode* object, TextView name) {
  if (!IsObject(object)) return nullptr;
  if (FormOf(object) == kFormLinked) return ObjectFind(object->value.table, name);
  if (FormOf(object) != kFormInline) return nullptr;
  InlineMembers* block = object->value.members;
  Member* members = block->members();
  // A block without buckets has no name index and is scanned from the front below, where the first
  // match wins.
  if (block->bucketCount) {
    const std::int32_t* next = block->next();
    // Buckets and next hold positions plus one, so that 0 can end a chain. A bucket holding 3
    // means members[2], and next[2] gives the one to try after it.
    for (std::int32_t p = block->buckets()[BucketOf(name.Hash(), static_cast<std::int32_t>(block->bucketCount))]; p;
         p = next[p - 1]) {
      if (TextView(members[p - 1].key) == name) return &members[p - 1].node;
    }
    return nullptr;
  }
  for (std::uint32_t p = 0; p < block->count; ++p) {
    if (TextView(members[p].key) == name) return &members[p].node;
  }
  return nullptr;
}

TextView MemberNameOf(const JsonNode* node) {
  const JsonNode* container = node ? ContainerOf(node) : nullptr;
  if (!IsObject(container)) return {};
  if (FormOf(container) == kFormInline) {
    // The node is one of the block's own members.
    InlineMembers* block = container->value.members;
    // The cast needs node to be the first field of Member, so that both have the same address; the
    // position then follows by pointer subtraction.
    const auto* member = reinterpret_cast<const Member*>(node);
    const std::ptrdiff_t p = member - block->members();
    return p >= 0 && static_cast<std::uint32_t>(p) < block->count ? TextView(member->key) : TextView();
  }
  const MemberTable* table = FormOf(container) == kFormLinked ? container->value.table : nullptr;
  if (!table) return {};
  // The name beside the node, checked against the table by a lookup of it
  // (every member has one: child_blocks.h).
  if (const TextBlock* key = KeyBeside(node)) {
    // The lookup by name is only a shortcut: if the slot it finds holds another node, the search
    // by pointer below decides.
    const std::int32_t p = TableFind(table, TextView(key));
    if (p >= 0 && table->order.items[p] == node) return TextView(table->keys[p]);
  }
  const std::int32_t p = ListFind(&table->order, node);
  return p < 0 ? TextView() : TextView(table->keys[p]);
}

NodeList* LinkedItems(JsonNode* array) {
  if (!IsArray(array)) return nullptr;
  if (FormOf(array) == kFormLinked) return array->value.list;
  if (FormOf(array) != kFormInline) return nullptr;
  InlineItems* block = array->value.items;
  if (block->arena) block->arena->Touch();            // the children may now be joined by others
  if (Arena* home = HomeArena(array)) home->Touch();  // the list is heap memory of a parsed node
  const auto count = static_cast<std::int32_t>(block->count);
  std::unique_ptr<NodeList, void (*)(NodeList*)> list(ListMake(count > kListCapacity ? count : kListCapacity),
                                                      ListFree);
  JsonNode* nodes = block->nodes();
  // The list points into the block's own node array, so pointers to items that callers hold and
  // the items' parent links stay good.
  for (std::int32_t i = 0; i < count; ++i) list->items[i] = nodes + i;
  list->count = count;
  list->anchor = block->arena;  // the block's reference goes to the list
  // Nothing from here on can fail. Value and form change together because readers choose the field
  // by the form.
  array->value.list = list.release();
  SetForm(array, kFormLinked);
  return array->value.list;
}

MemberTable* LinkedMembers(JsonNode* object) {
  if (!IsObject(object)) return nullptr;
  if (FormOf(object) == kFormLinked) return object->value.table;
  if (FormOf(object) != kFormInline) return nullptr;
  InlineMembers* block = object->value.members;
  if (block->arena) block->arena->Touch();
  if (Arena* home = HomeArena(object)) home->Touch();  // the table is heap memory of a parsed node
  const auto count = static_cast<std::int32_t>(block->count);
  std::vector<JsonNode*> nodes(block->count);
  std::vector<TextBlock*> keys(block->count);
  Member* members = block->members();
  for (std::int32_t i = 0; i < count; ++i) {
    nodes[static_cast<std::size_t>(i)] = &members[i].node;
    keys[static_cast<std::size_t>(i)] = members[i].key;
  }
  // The object is written to only after the table is complete, so a throw leaves it inline.
  MemberTable* table = TableFrom(nodes.data(), keys.data(), count);
  table->order.anchor = block->arena;  // the block's reference goes to the table
  object->value.table = table;
  SetForm(object, kFormLinked);
  return table;
}

void ReserveChildren(JsonNode* container, std::int32_t n) {
  if (IsArray(container)) {
    if (NodeList* list = LinkedItems(container)) ListReserve(list, n);
  } else if (IsObject(container)) {
    if (MemberTable* table = LinkedMembers(container)) TableReserve(table, n);
  }
}

// Both nodes must be in linked form already, because the lists are taken straight from value.
// Array items are written with no capacity check, so the caller must have reserved room for all of
// them.
void AppendChildren(JsonNode* to, JsonNode* from) noexcept {
  if (IsArray(to)) {
    NodeList* into = to->value.list;
    NodeList* items = from->value.list;
    for (JsonNode* item : *items) {
      into->items[into->count++] = item;
      AttachTo(item, to);
    }
    // Emptying the count keeps the moved items from being reached through from as well.
    items->count = 0;
  } else {
    MemberTable* into = to->value.table;
    MemberTable* members = from->value.table;
    SettleMembers(members);
    for (std::int32_t p = 0; p < members->count; ++p) {
      TableAppend(into, members->keys[p], members->order.items[p]);
      AttachTo(members->order.items[p], to, members->keys[p]);
    }
    members->count = members->order.count = 0;  // the names went along
    TableDropIndex(members);
  }
}

// Needs linked form and at least n children, neither of which is checked. With five children and n
// = 2 it takes out position 4, then 3, so the others never shift.
void DropLastChildren(JsonNode* container, std::int32_t n) noexcept {
  for (; n > 0; --n) {
    JsonNode* last;
    if (IsArray(container)) {
      NodeList* list = container->value.list;
      last = list->items[list->count - 1];
      ListRemoveAt(list, list->count - 1);
    } else {
      MemberTable* table = container->value.table;
      last = table->order.items[table->count - 1];
      TableRemoveAt(table, table->count - 1);
    }
    NodeDropFromContainer(last);
  }
}

namespace {

// Only the direct children point to node, so deeper levels need no visit. The names beside members
// stay right, as the table that holds them moved along.
void AdoptChildrenOf(JsonNode* node) noexcept {
  const ChildView children = ChildrenOf(node);
  for (std::size_t k = 0; k < children.size(); ++k) children[k]->parent = node;
}

}  // namespace

void SwapContent(JsonNode* a, JsonNode* b) noexcept {
  // A parsed node whose content changes: its arena is no longer only the
  // tree its parse made.
  if (Arena* arena = HomeArena(a)) arena->Touch();
  if (Arena* arena = HomeArena(b)) arena->Touch();
  const JsonKind kind = a->kind;
  const NodeForm form = FormOf(a);
  const std::uint16_t shape = a->shape;
  const JsonNode::Value value = a->value;
  a->kind = b->kind;
  SetForm(a, FormOf(b));
  a->shape = b->shape;
  a->value = b->value;
  b->kind = kind;
  SetForm(b, form);
  b->shape = shape;
  b->value = value;
  AdoptChildrenOf(a);
  AdoptChildrenOf(b);
}

// fresh must hold a node. Afterwards aside_ owns the old content and node_ has the new one.
ContentSwap::ContentSwap(JsonNode* node, OwnedNode fresh) noexcept : node_(node), aside_(std::move(fresh)) {
  SwapContent(node_, aside_.get());
}

// This body runs before aside_ is destroyed, so whichever content aside_ has by then is the one
// released.
ContentSwap::~ContentSwap() {
  if (!kept_) Restore();
}

void ContentSwap::Restore() noexcept {
  // An empty aside_ means the content went back already, so the destructor can call this after an
  // explicit Restore without swapping again.
  if (!aside_) return;
  SwapContent(node_, aside_.get());
  aside_ = OwnedNode();
}

}  // namespace tovrel::detail
