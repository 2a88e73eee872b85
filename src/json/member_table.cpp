#include "json/member_table.h"

#include <cstring>
#include <new>

#include "json/arena.h"
#include "json/node.h"

namespace tovrel::detail {
namespace {

std::int32_t BucketOf(std::uint32_t hash, std::int32_t bucketCount) {
  return static_cast<std::int32_t>((hash & 0x7FFFFFFFu) % static_cast<std::uint32_t>(bucketCount));
}

JsonNode** HeapBuckets(std::int32_t count) {
  auto** b = static_cast<JsonNode**>(::operator new(sizeof(JsonNode*) * static_cast<std::size_t>(count)));
  std::memset(b, 0, sizeof(JsonNode*) * static_cast<std::size_t>(count));
  return b;
}

// bucketCount * 2 + 1, re-chaining every node at the front of its new bucket
// (old buckets in index order, each chain from its head).
void Grow(MemberTable* table) {
  const std::int32_t newCount = table->bucketCount * 2 + 1;
  JsonNode** fresh = HeapBuckets(newCount);
  for (std::int32_t i = 0; i < table->bucketCount; ++i) {
    for (JsonNode* n = table->buckets[i]; n;) {
      JsonNode* next = n->nextInBucket;
      JsonNode*& slot = fresh[BucketOf(n->keyHash, newCount)];
      n->nextInBucket = slot;
      slot = n;
      n = next;
    }
  }
  if (table->buckets) FreeStorage(table->buckets, table->bucketsOnHeap);
  table->buckets = fresh;
  table->bucketsOnHeap = true;
  table->bucketCount = newCount;
  table->threshold = static_cast<std::int32_t>(static_cast<float>(newCount) * table->loadFactor);
}

// Unlinks node from its chain; false when it is not there.
bool Unlink(MemberTable* table, JsonNode* node) {
  if (table->bucketCount == 0) return false;
  JsonNode** link = &table->buckets[BucketOf(node->keyHash, table->bucketCount)];
  for (; *link; link = &(*link)->nextInBucket) {
    if (*link == node) {
      *link = node->nextInBucket;
      node->nextInBucket = nullptr;
      return true;
    }
  }
  return false;
}

void RemoveFound(MemberTable* table, JsonNode* node) {
  --table->count;
  ListRemove(&table->order, node);
  node->key.Clear();
  node->keyHash = 0;
}

JsonNode* FindHashed(const MemberTable* table, std::u16string_view name, std::uint32_t hash) {
  if (!table || table->bucketCount == 0) return nullptr;
  for (JsonNode* n = table->buckets[BucketOf(hash, table->bucketCount)]; n; n = n->nextInBucket) {
    if (n->keyHash == hash && n->key == name) return n;
  }
  return nullptr;
}

}  // namespace

MemberTable* TableMake(std::int32_t bucketCount, float loadFactor, Arena* arena) {
  if (bucketCount < 0 || !(loadFactor > 1e-7f)) return nullptr;
  auto* table = new (AllocateStorage(arena, sizeof(MemberTable))) MemberTable;
  table->selfOnHeap = arena == nullptr;
  if (bucketCount) {
    table->buckets = static_cast<JsonNode**>(
        AllocateStorage(arena, sizeof(JsonNode*) * static_cast<std::size_t>(bucketCount)));
    std::memset(table->buckets, 0, sizeof(JsonNode*) * static_cast<std::size_t>(bucketCount));
  }
  table->bucketsOnHeap = arena == nullptr;
  table->bucketCount = bucketCount;
  table->loadFactor = loadFactor;
  table->threshold = static_cast<std::int32_t>(static_cast<float>(bucketCount) * loadFactor);
  ListInit(&table->order, kListCapacity, arena);
  return table;
}

void TableFree(MemberTable* table) {
  if (!table) return;
  ListRelease(&table->order);
  if (table->buckets) FreeStorage(table->buckets, table->bucketsOnHeap);
  const bool onHeap = table->selfOnHeap;
  table->~MemberTable();
  FreeStorage(table, onHeap);
}

std::uint32_t HashName(std::u16string_view name) {
  std::uint32_t h = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    const std::uint32_t unit = name[i];
    h = h * 31u + (unit >> 8);
    h = h * 31u + (unit & 0xFFu);
  }
  return h;
}

JsonNode* ObjectFind(const MemberTable* table, std::u16string_view name) {
  return FindHashed(table, name, HashName(name));
}

bool ObjectPut(JsonNode* objectNode, std::u16string_view name, JsonNode* child, Arena* arena) {
  if (!objectNode || !child) return false;
  NodeMakeObject(objectNode);
  MemberTable* table = objectNode->value.table;
  if (!table) return false;
  const std::uint32_t hash = HashName(name);
  JsonNode* old = FindHashed(table, name, hash);
  if (old == child) return true;
  if (old) {
    // The child takes the old member's place: chain link, name and position.
    child->key.Assign(old->key.view(), arena);
    child->parent = objectNode;
    JsonNode** link = &table->buckets[BucketOf(hash, table->bucketCount)];
    while (*link != old) link = &(*link)->nextInBucket;
    *link = child;
    child->nextInBucket = old->nextInBucket;
    child->keyHash = old->keyHash;
    for (JsonNode*& slot : std::span<JsonNode*>(table->order.items, static_cast<std::size_t>(table->order.count))) {
      if (slot == old) {
        slot = child;
        break;
      }
    }
    NodeForgetContainer(old);
    NodeRelease(old);
    return true;
  }
  child->key.Assign(name, arena);  // before any change: it may throw
  child->parent = objectNode;
  if (table->count >= table->threshold || table->bucketCount == 0) Grow(table);
  JsonNode*& head = table->buckets[BucketOf(hash, table->bucketCount)];
  child->keyHash = hash;
  child->nextInBucket = head;
  head = child;
  ListAppend(&table->order, child);
  ++table->count;
  return true;
}

bool ObjectRemoveNode(MemberTable* table, JsonNode* node) {
  if (!table || !node || !Unlink(table, node)) return false;
  RemoveFound(table, node);
  return true;
}

bool ObjectRemoveByName(MemberTable* table, std::u16string_view name) {
  JsonNode* node = ObjectFind(table, name);
  if (!node || !Unlink(table, node)) return false;
  RemoveFound(table, node);
  return true;
}

std::vector<std::u16string> ObjectKeys(const MemberTable* table) {
  std::vector<std::u16string> keys;
  if (!table) return keys;
  keys.reserve(static_cast<std::size_t>(table->order.count));
  for (const JsonNode* n : table->order.span()) keys.emplace_back(n->key.view());
  return keys;
}

JsonNode* ObjectMemberAt(const MemberTable* table, std::int32_t n) {
  return table ? ListGet(&table->order, n) : nullptr;
}

}  // namespace tovrel::detail
