#include "hashtable/table_registry.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/locks.h"

namespace tovrel::detail {
namespace {

// Set once the registry has been destroyed. Constant-initialised and
// trivially destructible, so it can be read before any constructor and after
// every destructor of the library has run.
constinit std::atomic<bool> registryGone{false};

struct Registry {
  Mutex mutex;
  std::unordered_map<std::int32_t, TableHeader*> tables;
  std::int32_t next = 1;

  // Runs when the process ends or the library is unloaded: every table still
  // registered goes with it, pinned ones too (no code that could use their
  // handles is left), so a host that loads and unloads the plug-in again and
  // again keeps nothing of it. Instances in other static objects may let go
  // of their tables later, in any order; they find the registry gone and
  // touch nothing.
  ~Registry() {
    std::lock_guard<Mutex> lock(mutex);
    registryGone = true;
    for (const auto& entry : tables) DeleteTable(entry.second);
    tables.clear();
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

bool RegisterTable(TableHeader* table) noexcept {
  if (!registryGone) {
    Registry& r = TheRegistry();
    std::lock_guard<Mutex> lock(r.mutex);
    // Handles count up from 1 and skip numbers still in use after a wrap.
    for (std::size_t tries = 0; tries < r.tables.size() + 1; ++tries) {
      const std::int32_t handle = r.next;
      r.next = r.next == INT32_MAX ? 1 : r.next + 1;
      if (r.tables.count(handle) != 0) continue;
      try {
        r.tables.emplace(handle, table);
      } catch (...) {
        break;
      }
      table->handle = handle;
      table->instances = 1;
      table->pinned = false;
      return true;
    }
  }
  DeleteTable(table);
  return false;
}

void RetainTable(TableHeader* table) noexcept {
  if (registryGone) return;
  Registry& r = TheRegistry();
  std::lock_guard<Mutex> lock(r.mutex);
  ++table->instances;
}

void ReleaseTable(TableHeader* table) noexcept {
  if (table == nullptr || registryGone) return;
  Registry& r = TheRegistry();
  {
    std::lock_guard<Mutex> lock(r.mutex);
    if (--table->instances > 0 || table->pinned) return;
    r.tables.erase(table->handle);
  }
  DeleteTable(table);  // outside the lock: no one else can reach it now
}

std::int32_t PinTable(TableHeader* table) noexcept {
  if (registryGone) return 0;
  Registry& r = TheRegistry();
  std::lock_guard<Mutex> lock(r.mutex);
  table->pinned = true;
  return table->handle;
}

TableHeader* AcquireTable(std::int32_t handle) noexcept {
  if (registryGone) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<Mutex> lock(r.mutex);
  const auto found = r.tables.find(handle);
  if (found == r.tables.end()) return nullptr;
  ++found->second->instances;
  return found->second;
}

std::size_t LiveTables() noexcept {
  if (registryGone) return 0;
  Registry& r = TheRegistry();
  std::lock_guard<Mutex> lock(r.mutex);
  return r.tables.size();
}

}  // namespace tovrel::detail
