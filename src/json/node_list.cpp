/*
 * Stores node pointers contiguously, with a count of used slots and a capacity. Insertion and
 * appending first go through ListReserve, the one place where storage grows, so pointers into the
 * slots may dangle afterwards. Lookups and edits report a bad index through their result. No
 * function here touches an item's reference count; callers balance those.
 */
#include "json/node_list.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "json/arena.h"

namespace tovrel::detail {

void ListReserve(NodeList* list, std::int32_t n) {
  if (n <= list->capacity - list->count) return;
  const std::int64_t wanted = static_cast<std::int64_t>(list->count) + n;
  // Computed in 64 bits so doubling cannot overflow: a full list of 8 asked for 1 more wants 9 and
  // gets 17.
  std::int64_t grown = static_cast<std::int64_t>(list->capacity) * 2 + 1;
  if (grown < wanted) grown = wanted;
  if (grown > INT32_MAX) throw std::bad_alloc();
  const auto capacity = static_cast<std::int32_t>(grown);
  // Allocated before anything changes, so a throw leaves the list intact.
  auto** items = static_cast<JsonNode**>(::operator new(sizeof(JsonNode*) * static_cast<std::size_t>(capacity)));
  if (list->count) std::memcpy(items, list->items, sizeof(JsonNode*) * static_cast<std::size_t>(list->count));
  ::operator delete(list->items);
  list->items = items;
  list->capacity = capacity;
}

// Overwrites the fields without freeing, so the list must not own storage yet. Capacity 0
// allocates nothing; the first append then grows it to 1.
bool ListInit(NodeList* list, std::int32_t capacity) {
  if (capacity < 0) return false;
  list->count = 0;
  list->capacity = capacity;
  list->items = capacity
                    ? static_cast<JsonNode**>(::operator new(sizeof(JsonNode*) * static_cast<std::size_t>(capacity)))
                    : nullptr;
  list->anchor = nullptr;
  return true;
}

// Leaves an empty list, so releasing twice is harmless and it can grow again.
void ListRelease(NodeList* list) {
  ::operator delete(list->items);
  list->items = nullptr;
  list->count = list->capacity = 0;
  if (list->anchor) list->anchor->Release();
  list->anchor = nullptr;
}

NodeList* ListMake(std::int32_t capacity) {
  if (capacity < 0) return nullptr;
  auto* list = new NodeList;
  try {
    ListInit(list, capacity);
  } catch (...) {
    delete list;
    throw;
  }
  return list;
}

void ListFree(NodeList* list) {
  if (!list) return;
  ListRelease(list);
  delete list;
}

std::int32_t ListInsert(NodeList* list, std::int32_t index, JsonNode* item) {
  if (!list || index < 0 || index > list->count) return -1;
  ListReserve(list, 1);
  // With 3 items, inserting at 1 shifts two pointers; inserting at 3 shifts none.
  std::memmove(list->items + index + 1, list->items + index,
               sizeof(JsonNode*) * static_cast<std::size_t>(list->count - index));
  list->items[index] = item;
  ++list->count;
  return index;
}

std::int32_t ListAppend(NodeList* list, JsonNode* item) {
  ListReserve(list, 1);
  list->items[list->count] = item;
  return list->count++;
}

JsonNode* ListGet(const NodeList* list, std::int32_t index) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  return list->items[index];
}

bool ListRemoveAt(NodeList* list, std::int32_t index) {
  if (!list || index < 0 || index >= list->count) return false;
  std::memmove(list->items + index, list->items + index + 1,
               sizeof(JsonNode*) * static_cast<std::size_t>(list->count - index - 1));
  --list->count;
  list->items[list->count] = nullptr;
  return true;
}

std::int32_t ListFind(const NodeList* list, const JsonNode* item) {
  if (!list) return -1;
  for (std::int32_t i = 0; i < list->count; ++i) {
    if (list->items[i] == item) return i;
  }
  return -1;
}

// An absent item gives index -1, which ListRemoveAt refuses.
bool ListRemove(NodeList* list, const JsonNode* item) { return ListRemoveAt(list, ListFind(list, item)); }

// The replaced pointer is not returned; fetch it first if its reference must be dropped.
bool ListSet(NodeList* list, std::int32_t index, JsonNode* item) {
  if (!list || index < 0 || index >= list->count) return false;
  list->items[index] = item;
  return true;
}

}  // namespace tovrel::detail
