#include "hashtable/table_store.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/collate_ansi.h"

namespace tovrel::detail {
namespace {

constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kRecordHeader = 8;  // int32 1, int32 L

std::int32_t RecordLength(const unsigned char* record) {
  std::int32_t length;
  // Copied bytewise because a record may lie at an odd address: a key's copy follows the value's
  // room without padding.
  std::memcpy(&length, record + 4, sizeof length);
  return length;
}

// capacity x loadFactor truncated toward zero, kept within int32.
std::int32_t ThresholdOf(std::int32_t bucketCount, float loadFactor) {
  const double t = std::trunc(static_cast<double>(bucketCount) * static_cast<double>(loadFactor));
  // Written as a negation so that NaN gives 0 too: an infinite load factor with 0 buckets gives
  // NaN. The next line caps large products, whose cast to int32 would be undefined. With the
  // defaults, 11 x 0.75 = 8.25 becomes 8.
  if (!(t >= 0)) return 0;
  if (t >= static_cast<double>(kMaxInt32)) return kMaxInt32;
  return static_cast<std::int32_t>(t);
}

// The bytes a stored copy of `item` needs (0 for integers, absent items and
// other kinds); false when the item is too long for the table's int32 sizes.
bool StorageSize(std::int32_t kind, const ItemView& item, std::size_t& bytes) {
  bytes = 0;
  if (!item.present()) return true;
  if (kind == kItemText) {
    const std::size_t n = item.text_size();
    // The limit leaves space for the zero byte, so n + 1 still fits int32; blocks likewise leave 8
    // bytes for their header.
    if (n >= static_cast<std::size_t>(kMaxInt32)) return false;
    bytes = n + 1;
  } else if (kind == kItemBytes) {
    if (item.size() > static_cast<std::size_t>(kMaxInt32) - kRecordHeader) return false;
    bytes = kRecordHeader + item.size();
  }
  return true;
}

// Writes the stored form of a text or block (StorageSize bytes) into `memory`
// and returns the slot.
std::uintptr_t Store(std::int32_t kind, const ItemView& item, void* memory) {
  if (kind == kItemText) {
    const std::size_t n = item.text_size();
    char* text = static_cast<char*>(memory);
    if (n > 0) std::memcpy(text, item.data(), n);
    text[n] = '\0';
    return reinterpret_cast<std::uintptr_t>(text);
  }
  unsigned char* record = static_cast<unsigned char*>(memory);
  const std::int32_t marker = 1;
  const std::int32_t length = static_cast<std::int32_t>(item.size());
  std::memcpy(record, &marker, 4);
  std::memcpy(record + 4, &length, 4);
  if (item.size() > 0) std::memcpy(record + kRecordHeader, item.data(), item.size());
  return reinterpret_cast<std::uintptr_t>(record);
}

// Tells whether a non-zero slot is a pointer. Integer slots share the same field and must not
// reach free.
bool StoresCopies(std::int32_t kind) { return kind == kItemText || kind == kItemBytes; }

// The address just after the entry. A value slot equal to it lies inside the entry's own
// allocation and must not be freed separately.
std::uintptr_t RoomOf(const TableEntry* entry) { return reinterpret_cast<std::uintptr_t>(entry + 1); }

// CopyItem into an entry's value: into its room when the copy fits, else into
// memory of its own. False (the value unchanged) when memory cannot be had.
bool StoreValue(std::int32_t kind, TableEntry& entry, const ItemView& value) {
  std::uintptr_t slot = 0;
  if (kind == kItemInteger) {
    slot = static_cast<std::uint32_t>(value.integer());
  } else if (StoresCopies(kind) && value.present()) {
    std::size_t bytes;
    if (!StorageSize(kind, value, bytes)) return false;
    void* memory;
    // An entry made with "abcd" has room for 5 bytes: "abc" (4) is written there, "abcdef" (7)
    // gets its own memory, and a later short text goes back to the room.
    if (bytes <= entry.room) {
      memory = &entry + 1;
    } else if ((memory = std::malloc(bytes)) == nullptr) {
      return false;
    }
    // Written after the old value is let go of: the old one may sit in the room.
    if (entry.value != RoomOf(&entry) && StoresCopies(kind)) std::free(reinterpret_cast<void*>(entry.value));
    entry.value = Store(kind, value, memory);
    return true;
  }
  // Reached by integers, absent values and other kinds. A slot of 0 may be passed to free, which
  // ignores null; the room stays usable for a later value.
  if (StoresCopies(kind) && entry.value != RoomOf(&entry)) std::free(reinterpret_cast<void*>(entry.value));
  entry.value = slot;
  return true;
}

// A new entry with its key's copy and room for its value's copy.
TableEntry* NewEntry(const TableHeader& table, const ItemView& key, const ItemView& value, std::int32_t hash) {
  std::size_t keyBytes;
  std::size_t valueBytes;
  if (!StorageSize(table.keyKind, key, keyBytes) || !StorageSize(table.valueKind, value, valueBytes)) return nullptr;
  // The value's room comes first so that RoomOf can find it without knowing the key; the key's
  // copy is not replaced during the entry's life and can sit behind it.
  void* memory = std::malloc(sizeof(TableEntry) + valueBytes + keyBytes);
  if (memory == nullptr) return nullptr;
  TableEntry* entry = static_cast<TableEntry*>(memory);
  entry->hash = hash;
  // Fixed at the first value's size. An entry created with an absent value has room 0, so a later
  // text or block is allocated separately.
  entry->room = static_cast<std::uint32_t>(valueBytes);
  entry->next = nullptr;
  if (table.keyKind == kItemInteger) {
    entry->key = static_cast<std::uint32_t>(key.integer());
  } else if (keyBytes > 0) {
    entry->key = Store(table.keyKind, key, reinterpret_cast<char*>(entry + 1) + valueBytes);
  } else {
    // No bytes means an absent key or another kind. A present empty text needs one byte for its
    // terminator and gets a real pointer, which keeps it distinct from an absent one.
    entry->key = 0;
  }
  if (table.valueKind == kItemInteger) {
    entry->value = static_cast<std::uint32_t>(value.integer());
  } else if (valueBytes > 0) {
    entry->value = Store(table.valueKind, value, entry + 1);
  } else {
    entry->value = 0;
  }
  return entry;
}

// The key needs no free of its own, since it lies in the entry's allocation.
void DeleteEntry(std::int32_t valueKind, TableEntry* entry) {
  if (StoresCopies(valueKind) && entry->value != RoomOf(entry)) std::free(reinterpret_cast<void*>(entry->value));
  std::free(entry);
}

// Doubles the bucket array to 2n + 1, moving every entry (old buckets by
// ascending index, each chain from its head, pushed at the head of its new
// bucket). Left as it is when the count would pass int32 or memory is short.
void Grow(TableHeader& table) {
  const std::int64_t wanted = 2 * static_cast<std::int64_t>(table.bucketCount) + 1;
  if (wanted > kMaxInt32) return;
  const std::int32_t newCount = static_cast<std::int32_t>(wanted);
  auto** buckets = static_cast<TableEntry**>(std::calloc(static_cast<std::size_t>(newCount), sizeof(TableEntry*)));
  // Giving up here is harmless: the old buckets remain valid, chains just get longer, and the next
  // new key tries again.
  if (buckets == nullptr) return;
  for (std::int32_t b = 0; b < table.bucketCount; ++b) {
    TableEntry* e = table.buckets[b];
    while (e != nullptr) {
      // Saved first because relinking overwrites e->next.
      TableEntry* next = e->next;
      // The stored hash is reused, so keys are not read again. Hash 25 moves from bucket 3 of 11
      // to bucket 2 of 23. Two neighbours that land in the same new bucket swap their order, which
      // walks then show.
      const std::int32_t target = BucketOf(e->hash, newCount);
      e->next = buckets[target];
      buckets[target] = e;
      e = next;
    }
  }
  std::free(table.buckets);
  table.buckets = buckets;
  table.bucketCount = newCount;
  table.threshold = ThresholdOf(newCount, table.loadFactor);
}

}  // namespace

TableHeader* NewTable(std::int32_t keyKind, std::int32_t valueKind, std::int32_t capacity, float loadFactor) noexcept {
  // The negated comparison also refuses a NaN load factor.
  if (capacity < 0 || !(static_cast<double>(loadFactor) > 1e-7)) return nullptr;
  auto* table = new (std::nothrow) TableHeader();
  if (table == nullptr) return nullptr;
  // calloc may return null for zero elements, which the test below would take for a shortage of
  // memory.
  if (capacity > 0) {
    table->buckets = static_cast<TableEntry**>(std::calloc(static_cast<std::size_t>(capacity), sizeof(TableEntry*)));
    if (table->buckets == nullptr) {
      delete table;
      return nullptr;
    }
  }
  table->bucketCount = capacity;
  table->threshold = ThresholdOf(capacity, loadFactor);
  table->loadFactor = loadFactor;
  table->keyKind = keyKind;
  table->valueKind = valueKind;
  return table;
}

void DeleteTable(TableHeader* table) noexcept {
  if (table == nullptr) return;
  // Must come first: freeing the entries needs both the bucket array and the value kind.
  ClearEntries(*table);
  std::free(table->buckets);
  delete table;
}

bool StoredEquals(std::int32_t kind, std::uintptr_t stored, const ItemView& item) noexcept {
  switch (kind) {
    case kItemInteger: return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored)) == item.integer();
    case kItemText: {
      if (stored == 0 || !item.present()) return stored == 0 && !item.present();
      const char* text = reinterpret_cast<const char*>(stored);
      if (item.terminated()) return CompareAnsiText(text, item.data()) == 0;
      // Compared as counted, without a terminated copy: the answer must not
      // depend on memory (a key taken as missing would be stored twice).
      return CompareAnsiText(text, std::string_view(item.data(), item.text_size())) == 0;
    }
    case kItemBytes: {
      if (stored == 0 || !item.present()) return stored == 0 && !item.present();
      const auto* record = reinterpret_cast<const unsigned char*>(stored);
      const std::int32_t length = RecordLength(record);
      return static_cast<std::size_t>(length) == item.size() &&
             (length == 0 || std::memcmp(record + kRecordHeader, item.data(), item.size()) == 0);
    }
    default: return false;
  }
}

// The view borrows the table's memory, so it must not outlive the stored item. A text's length is
// measured each time, as only blocks store theirs.
ItemView ViewOfStored(std::int32_t kind, std::uintptr_t stored) noexcept {
  switch (kind) {
    case kItemInteger: return ItemView(static_cast<std::int32_t>(static_cast<std::uint32_t>(stored)));
    case kItemText: {
      if (stored == 0) return ItemView();
      const char* text = reinterpret_cast<const char*>(stored);
      return ItemView::TerminatedText(text, std::strlen(text));
    }
    case kItemBytes: {
      if (stored == 0) return ItemView();
      const auto* record = reinterpret_cast<const unsigned char*>(stored);
      return ItemView::Bytes(record + kRecordHeader, static_cast<std::size_t>(RecordLength(record)));
    }
    default: return ItemView();
  }
}

Item CopyOut(std::int32_t kind, std::uintptr_t stored) {
  switch (kind) {
    case kItemInteger: return Item(static_cast<std::int32_t>(static_cast<std::uint32_t>(stored)));
    case kItemText:
    case kItemBytes: {
      if (stored == 0) return Item();
      const ItemView view = ViewOfStored(kind, stored);
      return Item::Data(std::string_view(view.data(), view.size()));
    }
    default: return Item();
  }
}

TableEntry* FindEntry(const TableHeader& table, const ItemView& key, std::int32_t hash,
                      TableEntry** previous) noexcept {
  // Null is left both when nothing is found and when the match heads its chain, so callers must
  // test the result first.
  if (previous != nullptr) *previous = nullptr;
  // Without buckets there is no array to index and no valid divisor for BucketOf.
  if (table.bucketCount <= 0) return nullptr;
  TableEntry* before = nullptr;
  for (TableEntry* e = table.buckets[BucketOf(hash, table.bucketCount)]; e != nullptr; e = e->next) {
    // Both tests must hold: the cheap hash comparison spares most content comparisons, and keys
    // that compare equal but have different hashes count as different keys.
    if (e->hash == hash && StoredEquals(table.keyKind, e->key, key)) {
      if (previous != nullptr) *previous = before;
      return e;
    }
    before = e;
  }
  return nullptr;
}

std::int32_t PutEntry(TableHeader& table, const ItemView& key, const ItemView& value) noexcept {
  const std::int32_t hash = HashItem(table.keyKind, key);
  // Replacement comes before the limits below, so it works in a full table and does not trigger
  // growth.
  if (TableEntry* found = FindEntry(table, key, hash)) return StoreValue(table.valueKind, *found, value) ? 1 : -1;
  if (table.count == kMaxInt32) return -1;
  // A table without buckets grows to one before it can place a key.
  if (table.count >= table.threshold || table.bucketCount == 0) Grow(table);
  // A failed Grow matters only here, when there is still no bucket; otherwise the entry goes into
  // the existing array. With the defaults, the ninth key finds count 8 at threshold 8 and grows
  // the table to 23 buckets, threshold 17.
  if (table.bucketCount == 0) return -1;
  TableEntry* entry = NewEntry(table, key, value, hash);
  if (entry == nullptr) return -1;
  // The bucket is computed after Grow, since its count and array may have changed. Taking the head
  // by reference lets the new entry be linked in place.
  TableEntry*& head = table.buckets[BucketOf(hash, table.bucketCount)];
  entry->next = head;
  head = entry;
  ++table.count;
  return 0;
}

bool RemoveEntry(TableHeader& table, const ItemView& key) noexcept {
  TableEntry* previous;
  const std::int32_t hash = HashItem(table.keyKind, key);
  TableEntry* found = FindEntry(table, key, hash, &previous);
  if (found == nullptr) return false;
  // A null `previous` means the entry is the head, so the bucket itself must be redirected.
  if (previous != nullptr) {
    previous->next = found->next;
  } else {
    table.buckets[BucketOf(hash, table.bucketCount)] = found->next;
  }
  --table.count;
  // The entry is freed last, after its `next` has been used to close the chain.
  DeleteEntry(table.valueKind, found);
  return true;
}

void ClearEntries(TableHeader& table) noexcept {
  for (std::int32_t b = 0; b < table.bucketCount; ++b) {
    TableEntry* e = table.buckets[b];
    while (e != nullptr) {
      TableEntry* next = e->next;
      DeleteEntry(table.valueKind, e);
      e = next;
    }
    // Resetting the head keeps the array usable for new entries and leaves no pointer to a freed
    // one.
    table.buckets[b] = nullptr;
  }
  table.count = 0;
}

}  // namespace tovrel::detail
