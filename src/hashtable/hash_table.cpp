/*
 * Implements the instance side of the map: an instance holds one pointer to a shared table, and
 * the methods either exchange that pointer or pass the work to the store's entry functions. A
 * table pointer arrives in table_ with this instance already counted, whether it was created,
 * copied, moved or found by handle, and Refer gives back the count of the table it replaces. The
 * entry methods test table_ for null and then work on the shared table itself, so a change made
 * through one instance shows in the others. Methods that return several items walk the entries and
 * gather copies in a new list.
 */
#include "hashtable/hash_table.h"

#include <utility>

#include "hashtable/table_registry.h"
#include "hashtable/table_store.h"

namespace tovrel {

using detail::TableEntry;
using detail::TableHeader;

HashTable::~HashTable() { detail::ReleaseTable(table_); }

HashTable::HashTable(const HashTable& other) noexcept : table_(other.table_) {
  if (table_ != nullptr) detail::RetainTable(table_);
}

HashTable& HashTable::operator=(const HashTable& other) noexcept {
  // Counting the new reference comes first: on self-assignment the sole instance's count goes 1,
  // 2, 1, whereas releasing first would free the table still needed.
  if (other.table_ != nullptr) detail::RetainTable(other.table_);
  Refer(other.table_);
  return *this;
}

// The count travels with the pointer, so the registry is not called; the source is left null,
// which its destructor tolerates.
HashTable::HashTable(HashTable&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}

HashTable& HashTable::operator=(HashTable&& other) noexcept {
  if (this != &other) Refer(std::exchange(other.table_, nullptr));
  return *this;
}

void HashTable::Refer(TableHeader* table) noexcept {
  // The member is changed before the release, which may free the old table, so table_ does not
  // point at freed memory.
  TableHeader* before = std::exchange(table_, table);
  detail::ReleaseTable(before);
}

void HashTable::Detach() noexcept { Refer(nullptr); }

bool HashTable::Create(std::int32_t keyKind, std::int32_t valueKind, std::int32_t capacity, float loadFactor) noexcept {
  TableHeader* table = detail::NewTable(keyKind, valueKind, capacity, loadFactor);
  // A failed RegisterTable has already deleted the table, so the pointer is just dropped here.
  // Refer still runs after a failure and lets go of the former table.
  if (table != nullptr && !detail::RegisterTable(table)) table = nullptr;
  Refer(table);
  return table != nullptr;
}

std::int32_t HashTable::GetHandle() const noexcept { return table_ != nullptr ? detail::PinTable(table_) : 0; }

// AcquireTable has counted this instance before Refer releases the old table, so setting the
// handle already in use is harmless.
void HashTable::SetHandle(std::int32_t handle) noexcept { Refer(handle != 0 ? detail::AcquireTable(handle) : nullptr); }

std::int32_t HashTable::Count() const noexcept { return table_ != nullptr ? table_->count : 0; }

std::int32_t HashTable::Put(const ItemView& key, const ItemView& value) noexcept {
  return table_ != nullptr ? detail::PutEntry(*table_, key, value) : -1;
}

Item HashTable::Get(const ItemView& key) const noexcept {
  if (table_ == nullptr) return Item();
  const TableEntry* found = detail::FindEntry(*table_, key, HashItem(table_->keyKind, key));
  if (found == nullptr) return Item();
  try {
    // Copying may throw for lack of memory, which must not leave a noexcept method. The result
    // then looks like a missing key; ContainsKey can tell the two apart.
    return detail::CopyOut(table_->valueKind, found->value);
  } catch (...) {
    return Item();
  }
}

bool HashTable::ContainsValue(const ItemView& value) const noexcept {
  if (table_ == nullptr) return false;
  bool found = false;
  detail::WalkEntries(*table_, [&](const TableEntry& e) {
    // Values have no index, so entries are compared one by one. Returning true ends the walk at
    // the first match, before a later entry could overwrite `found`.
    found = detail::StoredEquals(table_->valueKind, e.value, value);
    return found;
  });
  return found;
}

bool HashTable::ContainsKey(const ItemView& key) const noexcept {
  return table_ != nullptr && detail::FindEntry(*table_, key, HashItem(table_->keyKind, key)) != nullptr;
}

bool HashTable::Remove(const ItemView& key) noexcept { return table_ != nullptr && detail::RemoveEntry(*table_, key); }

namespace {

// Builds a list of copies of the entries that `take` selects and hands it over
// whole; on a shortage of memory the caller's list stays as it was.
template <typename Take>
std::int32_t DeliverList(const TableHeader& table, std::vector<Item>& list, Take take) noexcept {
  try {
    std::vector<Item> fresh;
    fresh.reserve(static_cast<std::size_t>(table.count));
    detail::WalkEntries(table, [&](const TableEntry& e) {
      take(e, fresh);
      return false;
    });
    // The swap cannot fail, and the caller's former items are destroyed with `fresh` on return.
    list.swap(fresh);
    return static_cast<std::int32_t>(list.size());
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::int32_t HashTable::Keys(std::vector<Item>& list) const noexcept {
  if (table_ == nullptr) return 0;
  const std::int32_t kind = table_->keyKind;
  return DeliverList(*table_, list,
                     [&](const TableEntry& e, std::vector<Item>& out) { out.push_back(detail::CopyOut(kind, e.key)); });
}

// Finding no match also gives 0, but then `list` has been emptied, unlike after a failure.
std::int32_t HashTable::KeysOfValue(const ItemView& value, std::vector<Item>& list) const noexcept {
  if (table_ == nullptr) return 0;
  const std::int32_t keyKind = table_->keyKind;
  const std::int32_t valueKind = table_->valueKind;
  return DeliverList(*table_, list, [&](const TableEntry& e, std::vector<Item>& out) {
    if (detail::StoredEquals(valueKind, e.value, value)) out.push_back(detail::CopyOut(keyKind, e.key));
  });
}

std::int32_t HashTable::Values(std::vector<Item>& list) const noexcept {
  if (table_ == nullptr) return 0;
  const std::int32_t kind = table_->valueKind;
  return DeliverList(*table_, list, [&](const TableEntry& e, std::vector<Item>& out) {
    out.push_back(detail::CopyOut(kind, e.value));
  });
}

void HashTable::Clear() noexcept {
  if (table_ != nullptr) detail::ClearEntries(*table_);
}

void HashTable::ForEach(ForEachRoutine routine, std::uintptr_t userValue) const noexcept {
  if (table_ == nullptr || routine == nullptr) return;
  detail::WalkEntries(*table_, [&](const TableEntry& e) { return routine(e.key, e.value, userValue) != 0; });
}

std::int32_t HashTable::BucketCount() const noexcept { return table_ != nullptr ? table_->bucketCount : 0; }
std::int32_t HashTable::Threshold() const noexcept { return table_ != nullptr ? table_->threshold : 0; }

std::size_t HashTable::LiveTableCount() noexcept { return detail::LiveTables(); }

}  // namespace tovrel
