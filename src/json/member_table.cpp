/*
 * Keeps the members of one JSON object in three parallel arrays (nodes, names, chain links), with
 * an optional array of bucket heads that index them by name. Links and heads store a position plus
 * one, so zeroed memory reads as empty chains. A caller makes room with TableReserve before
 * TableAppend; TableFind yields the position that replacing and removing work on. Removal from an
 * indexed table leaves holes, which Compact closes later. The functions that change the row count
 * set table->count and order.count together.
 */
#include "json/member_table.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "json/arena.h"
#include "platform/locks.h"

namespace tovrel::detail {
namespace {

// The arrays that grow with the member count: items, names and chain links.
struct Rows {
  std::unique_ptr<JsonNode*[]> items;
  std::unique_ptr<TextBlock*[]> keys;
  std::unique_ptr<std::int32_t[]> next;
  // The arrays start uninitialized: a row means nothing until it is written, and a link nothing
  // until Link sets it.
  explicit Rows(std::int32_t capacity)
      : items(new JsonNode*[static_cast<std::size_t>(capacity)]),
        keys(new TextBlock*[static_cast<std::size_t>(capacity)]),
        next(new std::int32_t[static_cast<std::size_t>(capacity)]) {}
};

// Frees only the old arrays, not the nodes or names they point to, so the caller must already have
// copied the rows it wants to keep.
void TakeRows(MemberTable* table, Rows& rows, std::int32_t capacity) {
  delete[] table->order.items;
  delete[] table->keys;
  delete[] table->next;
  table->order.items = rows.items.release();
  table->keys = rows.keys.release();
  table->next = rows.next.release();
  table->order.capacity = capacity;
}

// Room for n more members: capacity * 2 + 1 (or what n needs, when that is
// more) when full. The rows move whole, chain links included: the buckets
// keep pointing into them (a table made from a parsed object grows at other
// counts than its buckets do).
void Reserve(MemberTable* table, std::int32_t n) {
  // Subtracting keeps the test from overflowing for a large n. With count and capacity both 16,
  // one more member gives 33 rows, while 40 more give 56.
  if (n <= table->order.capacity - table->order.count) return;
  const std::int64_t wanted = static_cast<std::int64_t>(table->order.count) + n;
  std::int64_t capacity = static_cast<std::int64_t>(table->order.capacity) * 2 + 1;
  if (capacity < wanted) capacity = wanted;
  if (capacity > INT32_MAX) throw std::bad_alloc();
  // Both throws come before the table is touched, so a failed reservation leaves it as it was.
  Rows rows(static_cast<std::int32_t>(capacity));
  const auto count = static_cast<std::size_t>(table->order.count);
  if (count) {
    std::memcpy(rows.items.get(), table->order.items, count * sizeof(JsonNode*));
    std::memcpy(rows.keys.get(), table->keys, count * sizeof(TextBlock*));
    std::memcpy(rows.next.get(), table->next, count * sizeof(std::int32_t));
  }
  TakeRows(table, rows, static_cast<std::int32_t>(capacity));
}

// Links position p into the chain of its name's bucket.
void Link(MemberTable* table, std::int32_t p) {
  // The new member becomes the head of its chain. With a head of 3 (position 2) and p = 5, next[5]
  // becomes 3 and the head 6.
  std::int32_t& head = table->buckets[BucketOf(TextView(table->keys[p]).Hash(), table->bucketCount)];
  table->next[p] = head;
  head = p + 1;
}

// The link (a bucket's head or a chain's next) that leads to position p.
std::int32_t* LinkTo(MemberTable* table, std::int32_t p) noexcept {
  // The bucket is computed from the member's name, so keys[p] must still be there. Head and inner
  // links are both plain integers, so the caller unlinks either with one store.
  std::int32_t* at = &table->buckets[BucketOf(TextView(table->keys[p]).Hash(), table->bucketCount)];
  while (*at && *at != p + 1) at = &table->next[*at - 1];
  return *at ? at : nullptr;
}

// Slides the members over the holes, in order, and links them into the
// index again at their new positions (the buckets stay: nothing is made).
void Compact(MemberTable* table) noexcept {
  std::int32_t to = 0;
  for (std::int32_t p = 0; p < table->count; ++p) {
    if (!table->keys[p]) continue;
    // to never passes p, so no unread row is overwritten: A, hole, C, D becomes A, C, D, and row 3
    // is then cleared.
    table->order.items[to] = table->order.items[p];
    table->keys[to] = table->keys[p];
    ++to;
  }
  for (std::int32_t p = to; p < table->count; ++p) table->order.items[p] = nullptr;
  table->count = table->order.count = to;
  if (table->buckets) {
    std::memset(table->buckets, 0, sizeof(std::int32_t) * static_cast<std::size_t>(table->bucketCount));
    for (std::int32_t p = 0; p < table->count; ++p) Link(table, p);
  }
  // Stored last, with release order: a reader that loads 0 with acquire also sees the moved rows
  // and the new chains.
  table->holes.store(0, std::memory_order_release);
}

// The lock under which a reading operation compacts a table that other
// threads may be reading too.
Mutex& CompactLock() {
  static Mutex lock;
  return lock;
}

// A null buckets is what sends TableFind to the scan; the links left in next are not read until an
// index is made again.
void FreeBuckets(MemberTable* table) {
  delete[] table->buckets;
  table->buckets = nullptr;
}

}  // namespace

TableSize TableSizeFor(std::int32_t count) {
  TableSize size{kTableBuckets, static_cast<std::int32_t>(static_cast<float>(kTableBuckets) * kTableLoadFactor)};
  // Replays the growth of TableAppend, which enlarges a full table only when the next name
  // arrives: 8 names still fit 11 buckets, 9 need 23 (threshold 17), 20 need 47 (threshold 35).
  while (count > size.threshold) {
    size.bucketCount = size.bucketCount * 2 + 1;
    size.threshold = static_cast<std::int32_t>(static_cast<float>(size.bucketCount) * kTableLoadFactor);
  }
  return size;
}

void TableDropIndex(MemberTable* table) noexcept { FreeBuckets(table); }

void TableReindex(MemberTable* table) {
  if (table->count <= kScanMembers || table->bucketCount <= 0) {
    FreeBuckets(table);
    return;
  }
  // An existing array is reused, which is right only while it has bucketCount entries; TableAppend
  // therefore frees it before changing that number.
  if (!table->buckets) table->buckets = new std::int32_t[static_cast<std::size_t>(table->bucketCount)];
  std::memset(table->buckets, 0, sizeof(std::int32_t) * static_cast<std::size_t>(table->bucketCount));
  for (std::int32_t p = 0; p < table->count; ++p) {
    if (table->keys[p]) Link(table, p);
  }
}

void CompactMembers(const MemberTable* table) noexcept {
  std::lock_guard<Mutex> hold(CompactLock());
  // Reading operations share the table, yet only one of them compacts it,
  // and none reads it meanwhile: the rows are this lock's while there are
  // holes.
  auto* rows = const_cast<MemberTable*>(table);
  // Checked again under the lock: a thread that waited here finds 0 once the first has compacted.
  if (rows->holes.load(std::memory_order_acquire) != 0) Compact(rows);
}

MemberTable* TableMake(std::int32_t bucketCount, float loadFactor) {
  // Written as a negated comparison so that a NaN load factor is refused too.
  if (bucketCount < 0 || !(loadFactor > 1e-7f)) return nullptr;
  // Until release, TableFree cleans up if an allocation below throws.
  std::unique_ptr<MemberTable, void (*)(MemberTable*)> table(new MemberTable, TableFree);
  Rows rows(kListCapacity);
  TakeRows(table.get(), rows, kListCapacity);
  table->bucketCount = bucketCount;
  table->loadFactor = loadFactor;
  table->threshold = static_cast<std::int32_t>(static_cast<float>(bucketCount) * loadFactor);
  return table.release();
}

MemberTable* TableFrom(JsonNode* const* members, TextBlock* const* keys, std::int32_t count) {
  std::unique_ptr<MemberTable, void (*)(MemberTable*)> table(new MemberTable, TableFree);
  const std::int32_t capacity = count > kListCapacity ? count : kListCapacity;
  Rows rows(capacity);
  if (count) {
    std::memcpy(rows.items.get(), members, static_cast<std::size_t>(count) * sizeof(JsonNode*));
    std::memcpy(rows.keys.get(), keys, static_cast<std::size_t>(count) * sizeof(TextBlock*));
  }
  TakeRows(table.get(), rows, capacity);
  table->count = table->order.count = count;
  const TableSize size = TableSizeFor(count);
  table->bucketCount = size.bucketCount;
  // loadFactor keeps its default, the same factor TableSizeFor computes with, so later growth
  // continues the same series.
  table->threshold = size.threshold;
  TableReindex(table.get());
  return table.release();
}

void TableEmpty(MemberTable* table) {
  for (std::int32_t p = 0; p < table->count; ++p) FreeText(table->keys[p]);
  table->count = table->order.count = 0;
  table->holes.store(0, std::memory_order_relaxed);
  FreeBuckets(table);
  // The anchor goes after the names, which may lie in the arena it keeps alive.
  if (table->order.anchor) table->order.anchor->Release();
  table->order.anchor = nullptr;
}

void TableFree(MemberTable* table) {
  if (!table) return;
  TableEmpty(table);
  delete[] table->order.items;
  delete[] table->keys;
  delete[] table->next;
  delete table;
}

std::uint32_t HashName(std::u16string_view name) {
  std::uint32_t h = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    const std::uint32_t unit = name[i];
    // Within a unit the high byte comes first, being the later one in little-endian order. "ab"
    // gives 98 after b, then 98 * 31 = 3038, then 3038 * 31 + 97 = 94275; the empty name gives 0.
    h = h * 31u + (unit >> 8);
    h = h * 31u + (unit & 0xFFu);
  }
  return h;
}

std::int32_t TableFind(const MemberTable* table, TextView name) {
  if (!table) return -1;
  if (table->buckets) {
    // Chains hold no holes, so the names here need no null check, and a miss is final without a
    // scan.
    for (std::int32_t p = table->buckets[BucketOf(name.Hash(), table->bucketCount)]; p; p = table->next[p - 1]) {
      if (TextView(table->keys[p - 1]) == name) return p - 1;
    }
    return -1;
  }
  for (std::int32_t p = 0; p < table->count; ++p) {
    // Holes can be met here when the index was dropped after removals.
    if (table->keys[p] && TextView(table->keys[p]) == name) return p;
  }
  return -1;
}

JsonNode* ObjectFind(const MemberTable* table, TextView name) {
  const std::int32_t p = TableFind(table, name);
  return p < 0 ? nullptr : table->order.items[p];
}

void TableReserve(MemberTable* table, std::int32_t n) { Reserve(table, n); }

void TableAppend(MemberTable* table, TextBlock* key, JsonNode* child) noexcept {
  if (table->count >= table->threshold || table->bucketCount == 0) {
    table->bucketCount = table->bucketCount * 2 + 1;
    table->threshold = static_cast<std::int32_t>(static_cast<float>(table->bucketCount) * table->loadFactor);
    // Every bucket number depends on bucketCount, so the old chains are useless now. At 8 members
    // the default table goes to 23 buckets, and the ninth row then brings the index into being
    // below.
    FreeBuckets(table);
  }
  const std::int32_t at = table->count;
  table->order.items[at] = child;
  table->keys[at] = key;
  table->count = ++table->order.count;
  if (table->buckets) {
    Link(table, at);
  } else if (table->count > kScanMembers) {
    try {
      TableReindex(table);
    } catch (...) {  // the index can wait for the next change: names are found by a scan meanwhile
      FreeBuckets(table);
    }
  }
}

// The name and position stay, so the index remains valid; no reference count changes here.
JsonNode* TableSwapAt(MemberTable* table, std::int32_t position, JsonNode* child) noexcept {
  JsonNode* old = table->order.items[position];
  table->order.items[position] = child;
  return old;
}

void TableRemoveAt(MemberTable* table, std::int32_t position) noexcept {
  // Must come before FreeText, since LinkTo hashes the name.
  std::int32_t* link = table->buckets ? LinkTo(table, position) : nullptr;
  FreeText(table->keys[position]);
  if (!table->buckets) {
    // Removing position 1 of 5 moves 3 rows. The links are not moved, because without buckets they
    // carry no meaning.
    const auto after = static_cast<std::size_t>(table->count - position - 1);
    std::memmove(table->order.items + position, table->order.items + position + 1, after * sizeof(JsonNode*));
    std::memmove(table->keys + position, table->keys + position + 1, after * sizeof(TextBlock*));
    table->count = --table->order.count;
    table->order.items[table->count] = nullptr;
    return;
  }
  if (link) *link = table->next[position];
  table->order.items[position] = nullptr;
  table->keys[position] = nullptr;
  table->next[position] = 0;
  // Counts the new hole first; the loop then takes back those at the end. Removing C from A, hole,
  // C gives 2, then drops two rows and leaves 1 row and 0 holes.
  std::int32_t holes = table->holes.load(std::memory_order_relaxed) + 1;
  // The last row is never a hole: the rows end at the last member.
  while (table->count > 0 && !table->keys[table->count - 1]) {
    table->count = --table->order.count;
    --holes;
  }
  table->holes.store(holes, std::memory_order_release);
  // With 12 rows, 3 holes stay (12 > 12 fails) and 4 are compacted. The product is 64-bit so that
  // it cannot overflow.
  if (holes > 0 && static_cast<std::int64_t>(holes) * kMaxHoleShare > table->count) Compact(table);
}

bool ObjectRemoveNode(MemberTable* table, JsonNode* node) {
  // Holes are stored as nullptr, so a null node is not searched for: it could match one.
  const std::int32_t p = node ? ListFind(table ? &table->order : nullptr, node) : -1;
  if (p < 0) return false;
  TableRemoveAt(table, p);
  return true;
}

bool ObjectRemoveByName(MemberTable* table, TextView name) {
  const std::int32_t p = TableFind(table, name);
  if (p < 0) return false;
  TableRemoveAt(table, p);
  return true;
}

std::vector<std::u16string> ObjectKeys(const MemberTable* table) {
  std::vector<std::u16string> keys;
  if (!table) return keys;
  // Afterwards each row below count has a name, which the loop relies on.
  SettleMembers(table);
  keys.reserve(static_cast<std::size_t>(table->count));
  for (std::int32_t p = 0; p < table->count; ++p) keys.push_back(TextView(table->keys[p]).str());
  return keys;
}

}  // namespace tovrel::detail
