// NodeList: the growable pointer list behind an edited array's items and an
// edited object's member order.
//
// A list does not own references by itself: the node that holds the list (an
// array, or the member table of an object) owns one reference per item.
// Capacity starts at 8 and grows to capacity * 2 + 1 (8, 17, 35, 71, ...).
// A list made from a parsed block keeps that block's arena alive (anchor):
// the items that lived in the block still do.
//
// Thread contract: no locking; readers may share a list that nobody changes.
#pragma once

#include <cstdint>
#include <span>

namespace tovrel {
struct JsonNode;
}

namespace tovrel::detail {

class Arena;

struct NodeList {
  JsonNode** items = nullptr;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  Arena* anchor = nullptr;  // a reference to the arena of items that came from a parsed block

  std::span<JsonNode* const> span() const { return {items, static_cast<std::size_t>(count)}; }
  JsonNode** begin() const { return items; }
  JsonNode** end() const { return items + count; }
};

inline constexpr std::int32_t kListCapacity = 8;

// A new empty list with that capacity; nullptr when the capacity is negative.
// Throws std::bad_alloc.
NodeList* ListMake(std::int32_t capacity = kListCapacity);
// Frees the list (and its anchor reference), not the items.
void ListFree(NodeList* list);
// Sets up a list held inside another structure; false for a negative capacity.
bool ListInit(NodeList* list, std::int32_t capacity);
// Frees the storage of a list set up by ListInit (and its anchor reference).
void ListRelease(NodeList* list);
// Makes room for n more items (capacity * 2 + 1 when full, or what n needs
// when that is more). Throws std::bad_alloc.
void ListReserve(NodeList* list, std::int32_t n);

// Puts item at index (0..count) and moves the later items up; -1 outside
// that range. Throws std::bad_alloc (the list is then as it was).
std::int32_t ListInsert(NodeList* list, std::int32_t index, JsonNode* item);
// Puts item at the end; returns its index. Throws as ListInsert.
std::int32_t ListAppend(NodeList* list, JsonNode* item);
// The item at index, or nullptr outside 0..count-1.
JsonNode* ListGet(const NodeList* list, std::int32_t index);
// Removes the item at index (0..count-1) and moves the later items down.
bool ListRemoveAt(NodeList* list, std::int32_t index);
// Removes the first slot holding item.
bool ListRemove(NodeList* list, const JsonNode* item);
// The index of the first slot holding item, or -1.
std::int32_t ListFind(const NodeList* list, const JsonNode* item);
// Replaces the pointer at index (0..count-1).
bool ListSet(NodeList* list, std::int32_t index, JsonNode* item);

}  // namespace tovrel::detail
