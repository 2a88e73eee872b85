// The memory of one hash table: header, bucket array, entries, stored copies.
//
// Internal to the hashtable module. A stored item is one pointer-sized slot:
// the integer itself (kind 3), a pointer to the table's own zero-terminated
// copy of a text (kind 10) or to its own copy of a byte block's record
// (kind 11: int32 1, int32 L, then L bytes); null for an absent item.
//
// Thread contract: none; a table is used from one thread at a time. The
// bookkeeping fields (handle, instances, pinned) belong to the registry and
// are touched only under its lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hashtable/hash_item.h"

namespace tovrel::detail {

// An entry lives in one block of memory with room for its value's copy right
// after it and its key's copy after that: the key lasts as long as the entry,
// and a later value that fits the room is copied into it. A value that does
// not fit has memory of its own.
struct TableEntry {
  std::int32_t hash;     // full hash of the key
  std::uint32_t room;    // bytes for a value copy right after the entry
  std::uintptr_t key;    // stored key
  std::uintptr_t value;  // stored value
  TableEntry* next;      // next entry of the same bucket, null at the end
};

struct TableHeader {
  TableEntry** buckets = nullptr;  // bucketCount heads, null when empty
  std::int32_t bucketCount = 0;
  std::int32_t count = 0;
  std::int32_t threshold = 0;  // when count has reached it, the next insertion grows first
  float loadFactor = 0.75f;
  std::int32_t keyKind = 0;
  std::int32_t valueKind = 0;

  // Registry bookkeeping.
  std::int32_t handle = 0;     // the number GetHandle gives out
  std::int32_t instances = 0;  // HashTable instances that refer to this table
  bool pinned = false;         // its handle was given out: kept until the process ends
};

// A new empty table; null when the arguments are refused (capacity < 0, load
// factor not above 1e-7) or memory cannot be had.
TableHeader* NewTable(std::int32_t keyKind, std::int32_t valueKind, std::int32_t capacity, float loadFactor) noexcept;

// Releases every entry and stored copy, the bucket array and the header.
void DeleteTable(TableHeader* table) noexcept;

// The entry whose key equals `key`, or null. `previous` (optional) receives
// the entry before it in its chain (null when it is the chain's head).
TableEntry* FindEntry(const TableHeader& table, const ItemView& key, std::int32_t hash,
                      TableEntry** previous = nullptr) noexcept;

// Put: 1 replaced, 0 inserted, -1 when memory could not be had (the table
// is then as before).
std::int32_t PutEntry(TableHeader& table, const ItemView& key, const ItemView& value) noexcept;

bool RemoveEntry(TableHeader& table, const ItemView& key) noexcept;
void ClearEntries(TableHeader& table) noexcept;

// Whether a stored item of `kind` equals `item`: integers by value; texts
// both absent, or both present and equal by the ANSI comparison; blocks both
// absent, or of the same length with the same bytes; other kinds never.
bool StoredEquals(std::int32_t kind, std::uintptr_t stored, const ItemView& item) noexcept;

// A stored item seen as an argument (no copy).
ItemView ViewOfStored(std::int32_t kind, std::uintptr_t stored) noexcept;

// The owned copy of a stored item that Get and the list operations hand out.
// May throw std::bad_alloc.
Item CopyOut(std::int32_t kind, std::uintptr_t stored);

// Calls visit(entry) for each entry in iteration order (buckets by ascending
// index, each chain from its head) until it returns true.
template <typename Visit>
void WalkEntries(const TableHeader& table, Visit&& visit) {
  for (std::int32_t b = 0; b < table.bucketCount; ++b) {
    for (TableEntry* e = table.buckets[b]; e != nullptr; e = e->next) {
      if (visit(*e)) return;
    }
  }
}

}  // namespace tovrel::detail
