// MemberTable: the payload of a JSON object. A chained hash table of member
// nodes (linked through JsonNode::nextInBucket) plus the member order.
//
// Buckets start at 11 and grow to bucketCount * 2 + 1 (11, 23, 47, 95, ...)
// when a new name arrives while count >= threshold (bucketCount * loadFactor,
// truncated: 8, 17, 35, ...); a table never shrinks. The bucket of a name is
// (HashName(name) & 0x7FFFFFFF) % bucketCount. Member names are unique and
// case-sensitive; the empty name is a valid name.
//
// Ownership: the object node that holds the table owns one reference per
// member; each member's key (its name) belongs to the table while the node is
// a member.
//
// Thread contract: no locking; lookups may run from several threads while
// nobody changes the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/node_list.h"

namespace tovrel {
struct JsonNode;
}

namespace tovrel::detail {

inline constexpr std::int32_t kTableBuckets = 11;
inline constexpr float kTableLoadFactor = 0.75f;

class Arena;

struct MemberTable {
  JsonNode** buckets = nullptr;  // bucketCount heads of chains
  std::int32_t bucketCount = 0;
  std::int32_t count = 0;
  std::int32_t threshold = 0;
  float loadFactor = kTableLoadFactor;
  bool bucketsOnHeap = false;
  bool selfOnHeap = false;
  NodeList order;  // the members in member order
};

// A new empty table (from arena when given: a parse's first storage); nullptr
// for a negative bucket count or a load factor not above 1e-7.
MemberTable* TableMake(std::int32_t bucketCount = kTableBuckets, float loadFactor = kTableLoadFactor,
                       Arena* arena = nullptr);
void TableFree(MemberTable* table);

// h = h * 31 + byte over the name's UTF-16LE bytes, last byte first.
std::uint32_t HashName(std::u16string_view name);

// The member of that name, or nullptr.
JsonNode* ObjectFind(const MemberTable* table, std::u16string_view name);
// Puts child under name into objectNode (turned into an object first when it
// is none). An existing member of that name is replaced in place (child takes
// its position in member order) and released; a new name goes last. Takes
// over the caller's reference to child. The name is stored in arena when
// given (a parse placing a node of its own arena).
bool ObjectPut(JsonNode* objectNode, std::u16string_view name, JsonNode* child, Arena* arena = nullptr);
// Unlinks node (by identity) from the table and frees its name; the caller
// keeps the node and the reference the table held.
bool ObjectRemoveNode(MemberTable* table, JsonNode* node);
// Unlinks the member of that name, as ObjectRemoveNode.
bool ObjectRemoveByName(MemberTable* table, std::u16string_view name);
// Copies of the member names in member order.
std::vector<std::u16string> ObjectKeys(const MemberTable* table);
// The n-th member (from 0) in member order, or nullptr.
JsonNode* ObjectMemberAt(const MemberTable* table, std::int32_t n);

}  // namespace tovrel::detail
