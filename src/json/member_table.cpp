#include "json/member_table.h"

#include <algorithm>

#include "json/node.h"

namespace tovrel::detail {
namespace {

std::int32_t BucketOf(std::uint32_t hash, std::int32_t bucketCount) {
  return static_cast<std::int32_t>((hash & 0x7FFFFFFFu) % static_cast<std::uint32_t>(bucketCount));
}

// bucketCount * 2 + 1, re-chaining every node at the front of its new bucket
// (old buckets in index order, each chain from its head).
void Grow(MemberTable* table) {
  const std::int32_t newCount = table->bucketCount() * 2 + 1;
  std::vector<JsonNode*> fresh(static_cast<std::size_t>(newCount), nullptr);
  for (JsonNode* head : table->buckets) {
    for (JsonNode* n = head; n;) {
      JsonNode* next = n->nextInBucket;
      JsonNode*& slot = fresh[static_cast<std::size_t>(BucketOf(n->keyHash, newCount))];
      n->nextInBucket = slot;
      slot = n;
      n = next;
    }
  }
  table->buckets.swap(fresh);
  table->threshold = static_cast<std::int32_t>(static_cast<float>(newCount) * table->loadFactor);
}

// Unlinks node from its chain; false when it is not there.
bool Unlink(MemberTable* table, JsonNode* node) {
  if (table->buckets.empty()) return false;
  JsonNode** link = &table->buckets[static_cast<std::size_t>(BucketOf(node->keyHash, table->bucketCount()))];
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
  node->key.clear();
  node->keyHash = 0;
}

}  // namespace

MemberTable* TableMake(std::int32_t bucketCount, float loadFactor) {
  if (bucketCount < 0 || !(loadFactor > 1e-7f)) return nullptr;
  auto* table = new MemberTable;
  table->buckets.assign(static_cast<std::size_t>(bucketCount), nullptr);
  table->loadFactor = loadFactor;
  table->threshold = static_cast<std::int32_t>(static_cast<float>(bucketCount) * loadFactor);
  table->order.items.reserve(kListCapacity);
  return table;
}

void TableFree(MemberTable* table) { delete table; }

std::uint32_t HashName(std::u16string_view name) {
  std::uint32_t h = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    const std::uint32_t unit = name[i];
    h = h * 31u + (unit >> 8);
    h = h * 31u + (unit & 0xFFu);
  }
  return h;
}

namespace {
JsonNode* FindHashed(const MemberTable* table, std::u16string_view name, std::uint32_t hash) {
  if (!table || table->buckets.empty()) return nullptr;
  for (JsonNode* n = table->buckets[static_cast<std::size_t>(BucketOf(hash, table->bucketCount()))]; n;
       n = n->nextInBucket) {
    if (n->keyHash == hash && n->key == name) return n;
  }
  return nullptr;
}
}  // namespace

JsonNode* ObjectFind(const MemberTable* table, std::u16string_view name) {
  return FindHashed(table, name, HashName(name));
}

bool ObjectPut(JsonNode* objectNode, std::u16string_view name, JsonNode* child) {
  if (!objectNode || !child) return false;
  NodeMakeObject(objectNode);
  MemberTable* table = objectNode->value.table;
  if (!table) return false;
  const std::uint32_t hash = HashName(name);
  JsonNode* old = FindHashed(table, name, hash);
  if (old == child) return true;
  child->parent = objectNode;
  if (old) {
    // The child takes the old member's place: chain link, name and position.
    JsonNode** link = &table->buckets[static_cast<std::size_t>(BucketOf(hash, table->bucketCount()))];
    while (*link != old) link = &(*link)->nextInBucket;
    *link = child;
    child->nextInBucket = old->nextInBucket;
    child->keyHash = old->keyHash;
    child->key = std::move(old->key);
    auto it = std::find(table->order.items.begin(), table->order.items.end(), old);
    if (it != table->order.items.end()) *it = child;
    NodeForgetContainer(old);
    NodeRelease(old);
    return true;
  }
  if (table->count >= table->threshold || table->buckets.empty()) Grow(table);
  JsonNode*& head = table->buckets[static_cast<std::size_t>(BucketOf(hash, table->bucketCount()))];
  child->keyHash = hash;
  child->key.assign(name.data(), name.size());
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
  keys.reserve(table->order.items.size());
  for (const JsonNode* n : table->order.items) keys.push_back(n->key);
  return keys;
}

JsonNode* ObjectMemberAt(const MemberTable* table, std::int32_t n) {
  return table ? ListGet(&table->order, n) : nullptr;
}

}  // namespace tovrel::detail
