// Arrays and objects at the level of their nodes, whichever form their
// children have (node.h): the block a parse made (inline), or the editable
// lists (linked: NodeList, MemberTable).
//
// A parsed array's block holds its items one after the other; a parsed
// object's holds its members, each beside its name, and past kScanMembers
// members a hashed index of the names. A block lives in the parse's arena and
// keeps it alive (one reference each); it is never changed: the first change
// of its container makes the container linked, and the new lists point at
// the same children (and keep the arena alive instead of the block).
//
// Thread contract: reading functions may run from several threads while
// nobody changes the container; LinkedItems and LinkedMembers change it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/member_table.h"
#include "json/node.h"
#include "json/node_list.h"
#include "json/text.h"

namespace tovrel::detail {

// A member of a parsed object: the node and its name, side by side.
struct Member {
  JsonNode node;
  TextBlock* key;
};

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

// The most null items a write pads an array with before the item it puts
// (a path such as a[99999999], SetItem past the end): one that needs more
// fails and changes nothing.
inline constexpr std::int64_t kMaxPadding = 1000000;

// Item index of an array, or nullptr.
JsonNode* ItemAt(const JsonNode* array, std::int32_t index);
// The index-th member of an object in member order, or nullptr.
JsonNode* MemberAt(const JsonNode* object, std::int32_t index);
// The member of that name, or nullptr.
JsonNode* FindMember(const JsonNode* object, TextView name);
// The member name of a node that an object holds; empty otherwise.
TextView MemberNameOf(const JsonNode* node);
// The editable lists of an array or object, made from its parsed block first
// when it has one; nullptr when there are none. Making them changes a parsed
// container: the arena it lives in (and its children's) is touched, so it is
// no longer released whole (Arena::HoldsOnly). Throws std::bad_alloc.
NodeList* LinkedItems(JsonNode* array);
MemberTable* LinkedMembers(JsonNode* object);
// Room for n more children of a container (its editable lists, made from
// its parsed block first). Throws std::bad_alloc.
void ReserveChildren(JsonNode* container, std::int32_t n);
// Moves every child of from (a container of to's kind, made by the caller,
// whose member names to lacks) to the end of to, where room for them has
// been made.
void AppendChildren(JsonNode* to, JsonNode* from) noexcept;
// Lets go of the last n children of an editable container.
void DropLastChildren(JsonNode* container, std::int32_t n) noexcept;
// Swaps what two nodes hold (kind and content, never their place or
// reference counts) and tells each one's children their new container.
void SwapContent(JsonNode* a, JsonNode* b) noexcept;

// A node given the content of a fresh node while its old content is kept
// aside: unless the call that made the swap keeps it (Keep, once nothing
// can fail any more), the old content comes back when the ContentSwap goes
// (and the new one is dropped); kept, the old content is released then.
// Cannot fail: the fresh node is made beforehand.
class ContentSwap {
 public:
  ContentSwap(JsonNode* node, OwnedNode fresh) noexcept;
  ~ContentSwap();
  ContentSwap(const ContentSwap&) = delete;
  ContentSwap& operator=(const ContentSwap&) = delete;
  void Keep() noexcept { kept_ = true; }
  // Gives the old content back now.
  void Restore() noexcept;

 private:
  JsonNode* node_;
  OwnedNode aside_;  // the old content once swapped; released with it
  bool kept_ = false;
};

// The arena that parsed children of the container live in, or none.
Arena* ChildArena(const JsonNode* container);
// The arena of a parsed node (which its container's children live in), or
// none for a node of the heap.
Arena* HomeArena(const JsonNode* node);

}  // namespace tovrel::detail
