#include "json/node_list.h"

#include <algorithm>

namespace tovrel::detail {
namespace {

// Grows the way the list has always grown: capacity * 2 + 1.
void GrowIfFull(NodeList* list) {
  const std::size_t cap = list->items.capacity();
  if (list->items.size() >= cap) list->items.reserve(cap * 2 + 1);
}

}  // namespace

NodeList* ListMake(std::int32_t capacity) {
  if (capacity < 0) return nullptr;
  auto* list = new NodeList;
  list->items.reserve(static_cast<std::size_t>(capacity));
  return list;
}

void ListFree(NodeList* list) { delete list; }

std::int32_t ListInsert(NodeList* list, std::int32_t index, JsonNode* item) {
  if (!list || index < 0 || index > list->count()) return -1;
  GrowIfFull(list);
  list->items.insert(list->items.begin() + index, item);
  return index;
}

std::int32_t ListAppend(NodeList* list, JsonNode* item) {
  GrowIfFull(list);
  list->items.push_back(item);
  return list->count() - 1;
}

JsonNode* ListGet(const NodeList* list, std::int32_t index) {
  if (!list || index < 0 || index >= list->count()) return nullptr;
  return list->items[static_cast<std::size_t>(index)];
}

bool ListRemoveAt(NodeList* list, std::int32_t index) {
  if (!list || index < 0 || index >= list->count()) return false;
  list->items.erase(list->items.begin() + index);
  return true;
}

bool ListRemove(NodeList* list, const JsonNode* item) {
  if (!list) return false;
  auto it = std::find(list->items.begin(), list->items.end(), item);
  if (it == list->items.end()) return false;
  list->items.erase(it);
  return true;
}

bool ListSet(NodeList* list, std::int32_t index, JsonNode* item) {
  if (!list || index < 0 || index >= list->count()) return false;
  list->items[static_cast<std::size_t>(index)] = item;
  return true;
}

}  // namespace tovrel::detail
