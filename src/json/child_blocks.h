// The children of a container as they lie in memory, whichever form they
// have (node.h): the block a parse made (inline), or the editable lists
// (linked: NodeList, MemberTable). What the node itself and the container
// operations (containers.h) both read; it asks nothing of either.
//
// A parsed array's block holds its items one after the other; a parsed
// object's holds its members, each beside its name, and past kScanMembers
// members a hashed index of the names. A block lives in the parse's arena and
// keeps it alive (one reference each); it is never changed: the first change
// of its container makes the container linked, and the new lists point at
// the same children (and keep the arena alive instead of the block).
//
// Thread contract: reading only; several threads may read one container
// while nobody changes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/member_table.h"
#include "json/node.h"
#include "json/node_list.h"
#include "json/text.h"

namespace tovrel::detail {

// A member: the node and its name, side by side. The members of a parsed
// object lie so in its block, and every node made on the heap is made as one
// (its name none until an object takes it in): the name of a member can be
// read beside it (MemberNameOf).
struct Member {
  JsonNode node;
  TextBlock* key = nullptr;
};
// The name beside a node that is a member (or was made as one).
inline TextBlock*& KeyBeside(JsonNode* node) { return reinterpret_cast<Member*>(node)->key; }
inline TextBlock* KeyBeside(const JsonNode* node) { return reinterpret_cast<const Member*>(node)->key; }

// The block of a parsed array.
struct alignas(alignof(JsonNode)) InlineItems {
  Arena* arena;  // the arena the block is in, which it keeps alive; none for the shared empty block
  std::uint32_t count;
  std::uint32_t spare;
  JsonNode* nodes() { return reinterpret_cast<JsonNode*>(this + 1); }
};

// The block of a parsed object: its members, then, for more than
// kScanMembers of them, an index as MemberTable's (bucketCount chain heads,
// then a chain link per member; positions + 1).
struct alignas(alignof(Member)) InlineMembers {
  Arena* arena;
  std::uint32_t count;
  std::uint32_t bucketCount;  // of the index; 0: none
  Member* members() { return reinterpret_cast<Member*>(this + 1); }
  std::int32_t* buckets() { return reinterpret_cast<std::int32_t*>(members() + count); }
  std::int32_t* next() { return buckets() + bucketCount; }
};

// The blocks of empty parsed containers, shared by all of them.
InlineItems* NoItems();
InlineMembers* NoMembers();

// The children of a container in order (the items of an array, the members
// of an object with their names); empty for anything else.
class ChildView {
 public:
  ChildView() = default;
  ChildView(JsonNode* const* nodes, TextBlock* const* keys, std::size_t n) : nodes_(nodes), keys_(keys), n_(n) {}
  ChildView(char* base, std::size_t stride, bool keyed, std::size_t n)
      : base_(base), stride_(stride), keyed_(keyed), n_(n) {}

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  JsonNode* operator[](std::size_t i) const {
    return nodes_ ? nodes_[i] : reinterpret_cast<JsonNode*>(base_ + i * stride_);
  }
  // The name of member i (objects only).
  TextView key(std::size_t i) const {
    if (nodes_) return TextView(keys_[i]);
    return TextView(reinterpret_cast<const Member*>(base_ + i * stride_)->key);
  }
  const TextBlock* keyBlock(std::size_t i) const {
    return nodes_ ? keys_[i] : reinterpret_cast<const Member*>(base_ + i * stride_)->key;
  }
  bool keyed() const { return nodes_ ? keys_ != nullptr : keyed_; }

 private:
  JsonNode* const* nodes_ = nullptr;
  TextBlock* const* keys_ = nullptr;
  char* base_ = nullptr;
  std::size_t stride_ = 0;
  bool keyed_ = false;
  std::size_t n_ = 0;
};

// Members of an object, items of an array (ChildCount: their number); none
// for anything else. HasChildList is false for a container whose lists could
// not be made (nothing is written for it), true for anything else.
inline ChildView ChildrenOf(const JsonNode* node) {
  if ((node && node->kind == JsonKind::Array)) {
    if (FormOf(node) == kFormInline) {
      InlineItems* block = node->value.items;
      return ChildView(reinterpret_cast<char*>(block->nodes()), sizeof(JsonNode), false, block->count);
    }
    if (FormOf(node) == kFormLinked && node->value.list) {
      return ChildView(node->value.list->items, nullptr, static_cast<std::size_t>(node->value.list->count));
    }
  } else if ((node && node->kind == JsonKind::Object)) {
    if (FormOf(node) == kFormInline) {
      InlineMembers* block = node->value.members;
      return ChildView(reinterpret_cast<char*>(block->members()), sizeof(Member), true, block->count);
    }
    if (FormOf(node) == kFormLinked && node->value.table) {
      const MemberTable* table = node->value.table;
      SettleMembers(table);
      return ChildView(table->order.items, table->keys, static_cast<std::size_t>(table->count));
    }
  }
  return {};
}

inline std::int32_t ChildCount(const JsonNode* node) { return static_cast<std::int32_t>(ChildrenOf(node).size()); }

inline bool HasChildList(const JsonNode* container) {
  if (!IsContainer(container)) return true;
  if (FormOf(container) == kFormInline) return true;
  if (FormOf(container) != kFormLinked) return false;
  return (container->kind == JsonKind::Array) ? container->value.list != nullptr : container->value.table != nullptr;
}

// The arena that parsed children of the container live in, or none.
Arena* ChildArena(const JsonNode* container);
// The arena of a parsed node (which its container's children live in), or
// none for a node of the heap.
Arena* HomeArena(const JsonNode* node);

}  // namespace tovrel::detail
