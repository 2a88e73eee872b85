// The registry of live tables: which tables exist, their handles, and who
// still refers to them.
//
// Internal to the hashtable module. Every table made by Create or Load is
// registered under a handle, a small positive int32 that is never a memory
// address (so it fits the int32 interface on 64-bit builds too). SetHandle
// finds tables only here, so a number that is not a live table's handle never
// reaches memory.
//
// Lifetime rule: a table counts the HashTable instances that refer to it. Once
// GetHandle has given its number out, anyone may hold that number, so the
// table is pinned and stays until the process ends or the library is
// unloaded (then the registry frees every table left). A table that was never
// pinned is freed when its last instance lets go of it (Detach, Create, Load,
// SetHandle or destruction of that instance).
//
// Thread contract: all functions are thread-safe (one lock); they touch only
// the bookkeeping fields of a table, never its entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hashtable/table_store.h"

namespace tovrel::detail {

// Registers a new table with one instance referring to it. False (and the
// table deleted) when no handle or memory could be had.
bool RegisterTable(TableHeader* table) noexcept;

// One more instance refers to `table` (not null).
void RetainTable(TableHeader* table) noexcept;

// One instance less; frees the table when none is left and it is not pinned.
// A null table is ignored.
void ReleaseTable(TableHeader* table) noexcept;

// The handle of `table` (not null), which from now on stays valid.
std::int32_t PinTable(TableHeader* table) noexcept;

// The live table with this handle, retained for the caller; null when the
// number is not a live table's handle.
TableHeader* AcquireTable(std::int32_t handle) noexcept;

// The number of live tables.
std::size_t LiveTables() noexcept;

}  // namespace tovrel::detail
