#include "json/node_list.h"

#include <cstring>
#include <new>

#include "json/arena.h"

namespace tovrel::detail {
namespace {

// Grows the way the list has always grown: capacity * 2 + 1, on the heap.
void GrowIfFull(NodeList* list) {
  if (list->count < list->capacity) return;
  const std::int32_t capacity = list->capacity * 2 + 1;
  auto** items = static_cast<JsonNode**>(::operator new(sizeof(JsonNode*) * static_cast<std::size_t>(capacity)));
  if (list->count) std::memcpy(items, list->items, sizeof(JsonNode*) * static_cast<std::size_t>(list->count));
  FreeStorage(list->items, list->itemsOnHeap);
  list->items = items;
  list->capacity = capacity;
  list->itemsOnHeap = true;
}

}  // namespace

bool ListInit(NodeList* list, std::int32_t capacity, Arena* arena) {
  if (capacity < 0) return false;
  list->count = 0;
  list->capacity = capacity;
  list->items = capacity ? static_cast<JsonNode**>(
                               AllocateStorage(arena, sizeof(JsonNode*) * static_cast<std::size_t>(capacity)))
                         : nullptr;
  list->itemsOnHeap = arena == nullptr;
  return true;
}

void ListRelease(NodeList* list) {
  if (list->items) FreeStorage(list->items, list->itemsOnHeap);
  list->items = nullptr;
  list->count = list->capacity = 0;
}

NodeList* ListMake(std::int32_t capacity, Arena* arena) {
  if (capacity < 0) return nullptr;
  auto* list = new (AllocateStorage(arena, sizeof(NodeList))) NodeList;
  list->selfOnHeap = arena == nullptr;
  ListInit(list, capacity, arena);
  return list;
}

void ListFree(NodeList* list) {
  if (!list) return;
  ListRelease(list);
  const bool onHeap = list->selfOnHeap;
  list->~NodeList();
  FreeStorage(list, onHeap);
}

std::int32_t ListInsert(NodeList* list, std::int32_t index, JsonNode* item) {
  if (!list || index < 0 || index > list->count) return -1;
  GrowIfFull(list);
  std::memmove(list->items + index + 1, list->items + index,
               sizeof(JsonNode*) * static_cast<std::size_t>(list->count - index));
  list->items[index] = item;
  ++list->count;
  return index;
}

std::int32_t ListAppend(NodeList* list, JsonNode* item) {
  GrowIfFull(list);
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

bool ListRemove(NodeList* list, const JsonNode* item) {
  if (!list) return false;
  for (std::int32_t i = 0; i < list->count; ++i) {
    if (list->items[i] == item) return ListRemoveAt(list, i);
  }
  return false;
}

void ListAppendAll(NodeList* list, JsonNode* const* items, std::int32_t n, Arena* arena) {
  if (n <= 0) return;
  if (list->count + n > list->capacity) {
    const std::int32_t capacity = list->count + n;
    auto** fresh = static_cast<JsonNode**>(
        AllocateStorage(arena, sizeof(JsonNode*) * static_cast<std::size_t>(capacity)));
    if (list->count) std::memcpy(fresh, list->items, sizeof(JsonNode*) * static_cast<std::size_t>(list->count));
    FreeStorage(list->items, list->itemsOnHeap);
    list->items = fresh;
    list->capacity = capacity;
    list->itemsOnHeap = arena == nullptr;
  }
  std::memcpy(list->items + list->count, items, sizeof(JsonNode*) * static_cast<std::size_t>(n));
  list->count += n;
}

bool ListSet(NodeList* list, std::int32_t index, JsonNode* item) {
  if (!list || index < 0 || index >= list->count) return false;
  list->items[index] = item;
  return true;
}

}  // namespace tovrel::detail
