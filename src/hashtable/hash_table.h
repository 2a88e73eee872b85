// HashTable: a chained hash map of integers, texts or byte blocks, held by
// handle.
//
// An instance only refers to a table; the table (bucket array, entries and
// the table's own copies of keys and values) lives apart from it. Copying an
// instance shares the table, so both see every change, and a table can be
// handed from one instance to another by its handle (GetHandle, SetHandle).
// The kinds of keys and of values (kItemInteger, kItemText, kItemBytes) are
// fixed when the table is made; texts are compared with the ANSI comparison
// of platform/collate_ansi.h.
//
// Layout and order are fixed: a key goes to bucket (hash AND 0x7FFFFFFF) mod
// bucketCount (see HashItem); a new entry becomes the head of its chain; when
// count has reached the threshold (bucketCount x loadFactor, truncated) the
// next insertion first grows the table to 2n + 1 buckets (11 -> 23 -> 47 ->
// 95 with the defaults). Every walk of the whole table goes through the
// buckets by ascending index and each chain from its head.
//
// Lifetime: see hashtable/table_registry.h. In short, a table whose handle was
// never asked for is freed when no instance refers to it any longer; one whose
// handle was given out by GetHandle stays until the process ends, so that the
// number stays good. A number that is not the handle of a live table makes
// SetHandle leave the instance without a table.
//
// Every operation but Create, Load, SetHandle and Detach first checks that the
// instance refers to a table and otherwise gives the neutral result noted
// with it. Failures are results; nothing throws.
//
// Thread contract: no locks on the tables. A table must not be used from two
// threads at the same time, and instances that share a table share that
// restriction. Making, handing over and letting go of tables (Create, Load,
// GetHandle, SetHandle, Detach, copying, destruction) is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hashtable/hash_item.h"

#if defined(_WIN32) && !defined(_WIN64)
#define TOVREL_HASHTABLE_STDCALL __stdcall
#else
#define TOVREL_HASHTABLE_STDCALL
#endif

namespace tovrel {

namespace detail {
struct TableHeader;
}

// The routine of HashTable::ForEach: stdcall with three 32-bit arguments and
// a 32-bit result on 32-bit Windows (pointer-sized arguments elsewhere).
// `key` and `value` are the stored items themselves: an integer as its 32 bits
// (cast back with static_cast<std::int32_t>), a text as a pointer to the
// table's zero-terminated copy, a byte block as a pointer to the table's copy
// of its record (int32 1, int32 L, L bytes); 0 for an absent text or block.
// The routine must not free or keep them, nor change the table. A result
// other than 0 stops the walk.
using ForEachRoutine = std::int32_t(TOVREL_HASHTABLE_STDCALL*)(std::uintptr_t key, std::uintptr_t value,
                                                               std::uintptr_t userValue);

class HashTable {
 public:
  static constexpr std::int32_t kDefaultCapacity = 11;
  static constexpr float kDefaultLoadFactor = 0.75f;

  // An instance without a table.
  HashTable() noexcept = default;
  // Lets go of the table (freed only as the lifetime rule above says).
  ~HashTable();
  // Copies refer to the same table.
  HashTable(const HashTable& other) noexcept;
  HashTable& operator=(const HashTable& other) noexcept;
  HashTable(HashTable&& other) noexcept;
  HashTable& operator=(HashTable&& other) noexcept;

  // The instance refers to no table any longer.
  void Detach() noexcept;

  // Makes a new empty table and refers to it: `capacity` buckets, threshold
  // capacity x loadFactor truncated. False and no table when capacity < 0,
  // when loadFactor is not above 1e-7, or when memory cannot be had. The kinds
  // are not checked: a table of another kind hashes everything to 0, stores
  // none and finds nothing. A capacity of 0 is accepted: such a table grows
  // to 1 bucket at its first insertion and finds nothing before.
  bool Create(std::int32_t keyKind, std::int32_t valueKind, std::int32_t capacity = kDefaultCapacity,
              float loadFactor = kDefaultLoadFactor) noexcept;

  // Makes a table from the byte-block form that ToBytes writes and refers to
  // it (capacity N + 11, the default load factor; a key that occurs twice
  // keeps the later value). False and no table unless the block is at least
  // 16 bytes, begins with "hash", has kinds 3, 10 or 11, and every record,
  // offset, text (with its zero byte) and block record lies inside it.
  bool Load(std::span<const std::uint8_t> block) noexcept;
  bool Load(const void* block, std::size_t size) noexcept {
    return Load(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(block), block != nullptr ? size : 0));
  }

  bool IsCreated() const noexcept { return table_ != nullptr; }

  // The table's handle (0 without a table). Giving the number out keeps the
  // table alive until the process ends.
  std::int32_t GetHandle() const noexcept;

  // Refers to the live table with this handle; to no table when the number
  // is 0 or not the handle of a live table.
  void SetHandle(std::int32_t handle) noexcept;

  // Number of entries; 0 without a table.
  std::int32_t Count() const noexcept;

  // Stores a copy of `value` under `key`: 1 when an existing value was
  // replaced (never grows), 0 when a new entry was made, -1 without a table
  // or when memory cannot be had (the table is then unchanged).
  std::int32_t Put(const ItemView& key, const ItemView& value) noexcept;

  // A copy of the value stored under `key`; absent (integer 0) when the key
  // is missing or without a table.
  Item Get(const ItemView& key) const noexcept;

  bool ContainsValue(const ItemView& value) const noexcept;
  bool ContainsKey(const ItemView& key) const noexcept;

  // Removes the entry of `key`: true when there was one.
  bool Remove(const ItemView& key) noexcept;

  // Replace `list` with copies of every key, every key whose value equals
  // `value`, or every value, in iteration order, and give their number.
  // Without a table (or when memory cannot be had): 0 and `list` untouched.
  std::int32_t Keys(std::vector<Item>& list) const noexcept;
  std::int32_t KeysOfValue(const ItemView& value, std::vector<Item>& list) const noexcept;
  std::int32_t Values(std::vector<Item>& list) const noexcept;

  // Removes every entry; the bucket count and threshold stay.
  void Clear() noexcept;

  // The byte-block form, little-endian:
  //   0   "hash" (4 bytes, no terminator)
  //   4   keyKind, int32
  //   8   valueKind, int32
  //   12  N, the number of entries, int32
  //   16  N records in iteration order: key field, value field (int32 each)
  //   16 + 8N  data area: per entry, the key's data then the value's data
  // A field of kind 3 holds the integer; of kind 10 the offset from the
  // block's start of the text's bytes, followed by one zero byte; of kind 11
  // the offset of a copy of the block's record (int32 1, int32 L, L bytes);
  // 0 for an absent item, and for kinds other than these. Empty without a
  // table (or when memory cannot be had).
  std::vector<std::uint8_t> ToBytes() const noexcept;

  // Calls routine(key, value, userValue) for each entry in iteration order
  // until it returns non-zero. Nothing without a table or routine.
  void ForEach(ForEachRoutine routine, std::uintptr_t userValue = 0) const noexcept;

  // Read-outs of the table's shape (0 without a table).
  std::int32_t BucketCount() const noexcept;
  std::int32_t Threshold() const noexcept;

  // The number of tables alive in the process (a diagnostic).
  static std::size_t LiveTableCount() noexcept;

 private:
  // Refers to `table` (already retained for this instance), letting go of the
  // table referred to before.
  void Refer(detail::TableHeader* table) noexcept;

  detail::TableHeader* table_ = nullptr;
};

}  // namespace tovrel
