// MemberTable: the editable payload of a JSON object (a parsed object keeps
// the block its parse made until its first change; see containers.h). The
// members in member order, each with its name, and a chained hash index of
// the names.
//
// The index has bucketCount chains; it starts at 11 buckets and grows to
// bucketCount * 2 + 1 (11, 23, 47, 95, ...) when a new name arrives while
// count >= threshold (bucketCount * loadFactor, truncated: 8, 17, 35, ...);
// it never shrinks. The bucket of a name is (hash & 0x7FFFFFFF) % bucketCount,
// where hash is the process's keyed index hash (name_hash.h), which no input
// can aim at; HashName is the published figure and is not used here. An object of at most kScanMembers members is
// searched name by name in member order, which is faster than hashing; its index is made when it grows past that.
// Member names are unique and case-sensitive; the empty name is a valid name.
//
// Removal leaves a hole where the member was (its row empty, its name out
// of the index), so that removals anywhere cost no move of the rows after
// them; the rows are compacted, in one linear pass, when the holes pass a
// quarter of the rows (kMaxHoleShare), before a sort, and before the first
// walk of the order after removals (SettleMembers: ChildrenOf, the
// serializer, ObjectKeys). A lookup by name (TableFind) skips the holes and
// does not compact, so removals by name interleaved with lookups stay
// constant time each. The last row is never a hole. A table without its
// index (kScanMembers or fewer members) moves its rows at once instead.
//
// Ownership: the object node that holds the table owns one reference per
// member; the names belong to the table (those of a parsed block to that
// block's arena, which the table then keeps alive through order.anchor).
//
// Thread contract: no locking; lookups may run from several threads while
// nobody changes the table.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/node_list.h"
#include "json/text.h"

namespace tovrel {
struct JsonNode;
}

namespace tovrel::detail {

inline constexpr std::int32_t kTableBuckets = 11;
inline constexpr float kTableLoadFactor = 0.75f;
inline constexpr std::int32_t kScanMembers = 8;
// Holes are compacted when holes * kMaxHoleShare > count.
inline constexpr std::int32_t kMaxHoleShare = 4;

struct MemberTable {
  NodeList order;                   // the members in member order, holes as nullptr
  TextBlock** keys = nullptr;       // keys[i]: the name of order.items[i] (room for order.capacity); nullptr for a hole
  std::int32_t* next = nullptr;     // per position, the next position + 1 in its chain (0: none)
  std::int32_t* buckets = nullptr;  // per bucket, the first position + 1; none while count <= kScanMembers
  std::int32_t bucketCount = 0;
  std::int32_t count = 0;  // rows, holes included
  std::int32_t threshold = 0;
  float loadFactor = kTableLoadFactor;
  std::atomic<std::int32_t> holes{0};  // rows left empty by removals
};

// Compacts the rows of a table that has holes (see the top of the file), so
// that its rows are its members in member order: what every walk of the
// order by position calls first. A reading operation may call it while
// other threads read the same table: the first compacts it under a lock of
// the process, the others wait for that. Linear in the rows and buckets
// when there are holes; one load otherwise.
void CompactMembers(const MemberTable* table) noexcept;
inline void SettleMembers(const MemberTable* table) noexcept {
  if (table && table->holes.load(std::memory_order_acquire) != 0) CompactMembers(table);
}

// The bucket count and threshold of a table that had count names put into
// it from new (11 buckets, load factor 0.75).
struct TableSize {
  std::int32_t bucketCount;
  std::int32_t threshold;
};
TableSize TableSizeFor(std::int32_t count);

// The bucket of a hash.
inline std::int32_t BucketOf(std::uint32_t hash, std::int32_t bucketCount) {
  return static_cast<std::int32_t>((hash & 0x7FFFFFFFu) % static_cast<std::uint32_t>(bucketCount));
}

// A new empty table; nullptr for a negative bucket count or a load factor not
// above 1e-7. Throws std::bad_alloc.
MemberTable* TableMake(std::int32_t bucketCount = kTableBuckets, float loadFactor = kTableLoadFactor);
// Frees the table and the names it owns (not the members).
void TableFree(MemberTable* table);
// A table of these members and names (which it owns when they are on the
// heap), sized as if they had been put one by one. Throws std::bad_alloc.
MemberTable* TableFrom(JsonNode* const* members, TextBlock* const* keys, std::int32_t count);
// Drops every member and name (the members themselves are the caller's);
// the sizes stay.
void TableEmpty(MemberTable* table);

// h = h * 31 + byte over the name's UTF-16LE bytes, last byte first: the
// published hash of a member name (the document's index does not use it).
std::uint32_t HashName(std::u16string_view name);

// The position of the member of that name, or -1.
std::int32_t TableFind(const MemberTable* table, TextView name);
// The member of that name, or nullptr.
JsonNode* ObjectFind(const MemberTable* table, TextView name);
// Room for n more members, made beforehand so that TableAppend cannot fail.
// Throws std::bad_alloc.
void TableReserve(MemberTable* table, std::int32_t n);
// Puts child last under a name the table lacks, whose text (key, on the
// heap) the table takes over; room for it must have been made. (The table
// only: the child learns its object from the caller, AttachTo.)
void TableAppend(MemberTable* table, TextBlock* key, JsonNode* child) noexcept;
// Puts child in the place (and under the name) of the member at position,
// which is returned, out of the table but not yet let go of.
JsonNode* TableSwapAt(MemberTable* table, std::int32_t position, JsonNode* child) noexcept;
// Unlinks node (by identity) from the table and frees its name; the caller
// keeps the node and the reference the table held.
bool ObjectRemoveNode(MemberTable* table, JsonNode* node);
// Unlinks the member of that name, as ObjectRemoveNode.
bool ObjectRemoveByName(MemberTable* table, TextView name);
// Removes the member at a position, as ObjectRemoveNode: the row becomes a
// hole and the name leaves its chain (constant time, besides the walk of
// that chain and the amortised compaction); without an index the members
// after it move up one place (linear in their count).
void TableRemoveAt(MemberTable* table, std::int32_t position) noexcept;
// Copies of the member names in member order (compacts first).
std::vector<std::u16string> ObjectKeys(const MemberTable* table);
// Makes the index anew from the names (after the positions changed; holes
// stay out of it).
// Throws std::bad_alloc (the index is then out of date: TableDropIndex).
void TableReindex(MemberTable* table);
// Drops the index: names are found by a scan until a change makes it anew.
void TableDropIndex(MemberTable* table) noexcept;

}  // namespace tovrel::detail
