#include "alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#else
#include <malloc.h>
#include <cerrno>
#endif

namespace tovrelbench {
namespace {

std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};

// fetch_add returns the old total, so bytes is added again to get the new one. A failed exchange
// reloads high, and the loop ends once another thread has stored a peak at least as large.
void Add(std::int64_t bytes) {
  const std::int64_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::int64_t high = peak.load(std::memory_order_relaxed);
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
}

void Sub(std::int64_t bytes) { live.fetch_sub(bytes, std::memory_order_relaxed); }

}  // namespace

std::int64_t LiveBytes() { return live.load(std::memory_order_relaxed); }
std::int64_t PeakBytes() { return peak.load(std::memory_order_relaxed); }
void MarkPeak() { peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace tovrelbench

using tovrelbench::Add;
using tovrelbench::Sub;

#if defined(_WIN32)

// Blocks of kLarge bytes and more come from the system (VirtualAlloc), so that
// the heap policy decides what becomes of them when freed (heap_policy.h):
// kept for reuse (warm) or given back at once (cold). They are listed in
// gLarge (a block that finds no room there is the C runtime's); every other
// block is the C runtime's, counted by the size it reports.
//
// kLarge is at the size of the blocks both libraries parse into (64 KiB and a
// header): the C runtime's heap under Wine gives the pages of such blocks
// back once its region of them is all free, so left to it every parse would
// fault its whole memory in afresh, warm or cold. kKeptSlots holds the blocks
// of the largest document of the corpus.
namespace {

constexpr std::size_t kLarge = 64 * 1024;
constexpr int kLargeSlots = 1024;
constexpr int kKeptSlots = 512;

struct LargeBlock {
  void* p = nullptr;
  std::size_t bytes = 0;  // committed: the request rounded up to pages
};
LargeBlock gLarge[kLargeSlots];  // live large blocks
LargeBlock gKept[kKeptSlots];    // freed ones kept for reuse (warm)
bool gKeepLarge = true;
SRWLOCK gLargeLock = SRWLOCK_INIT;

struct LargeLock {
  LargeLock() { AcquireSRWLockExclusive(&gLargeLock); }
  ~LargeLock() { ReleaseSRWLockExclusive(&gLargeLock); }
};

std::size_t Pages(std::size_t n) { return (n + 4095) & ~std::size_t{4095}; }

// A large block of at least n bytes, or nullptr when none can be listed.
void* TakeLarge(std::size_t n) {
  const LargeLock lock;
  int slot = -1;
  for (int i = 0; i < kLargeSlots && slot < 0; ++i) {
    if (!gLarge[i].p) slot = i;
  }
  if (slot < 0) return nullptr;
  int best = -1;
  for (int i = 0; i < kKeptSlots; ++i) {
    if (gKept[i].p && gKept[i].bytes >= n && (best < 0 || gKept[i].bytes < gKept[best].bytes)) best = i;
  }
  LargeBlock block;
  if (best >= 0) {
    block = gKept[best];
    gKept[best] = LargeBlock{};
  } else {
    block.bytes = Pages(n);
    block.p = VirtualAlloc(nullptr, block.bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block.p) return nullptr;
  }
  gLarge[slot] = block;
  tovrelbench::Add(static_cast<std::int64_t>(block.bytes));
  return block.p;
}

// The committed size of a listed large block, or 0 for a block of the C runtime.
std::size_t LargeSize(void* p) {
  // The system hands out memory at 64 KiB boundaries; the C runtime's blocks
  // are hardly ever there, and need no look at the list otherwise.
  if (reinterpret_cast<std::uintptr_t>(p) & 0xFFFF) return 0;
  const LargeLock lock;
  for (const LargeBlock& b : gLarge) {
    if (b.p == p) return b.bytes;
  }
  return 0;
}

void FreeLarge(void* p) {
  const LargeLock lock;
  for (LargeBlock& b : gLarge) {
    if (b.p != p) continue;
    tovrelbench::Sub(static_cast<std::int64_t>(b.bytes));
    const LargeBlock block = b;
    b = LargeBlock{};
    if (gKeepLarge) {
      for (LargeBlock& k : gKept) {
        if (!k.p) {
          k = block;
          return;
        }
      }
    }
    VirtualFree(block.p, 0, MEM_RELEASE);
    return;
  }
}

}  // namespace

namespace tovrelbench {

void KeepLargeBlocks(bool keep) {
  const LargeLock lock;
  gKeepLarge = keep;
  if (keep) return;
  for (LargeBlock& k : gKept) {
    if (k.p) VirtualFree(k.p, 0, MEM_RELEASE);
    k = LargeBlock{};
  }
}

}  // namespace tovrelbench

// The C runtime's functions, reached through the linker's --wrap: every call
// of malloc in the program (the C++ runtime's included) comes here first.
extern "C" {
void* __real_malloc(std::size_t);
void __real_free(void*);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);

void* __wrap_malloc(std::size_t n) {
  if (n >= kLarge) {
    if (void* p = TakeLarge(n)) return p;
  }
  void* p = __real_malloc(n);
  if (p) Add(static_cast<std::int64_t>(_msize(p)));
  return p;
}
void __wrap_free(void* p) {
  if (!p) return;
  if (LargeSize(p)) {
    FreeLarge(p);
    return;
  }
  Sub(static_cast<std::int64_t>(_msize(p)));
  __real_free(p);
}
void* __wrap_calloc(std::size_t n, std::size_t size) {
  if (size && n > static_cast<std::size_t>(-1) / size) return nullptr;
  void* p = __wrap_malloc(n * size);
  if (p) std::memset(p, 0, n * size);
  return p;
}
void* __wrap_realloc(void* p, std::size_t n) {
  if (!p) return __wrap_malloc(n);
  const std::size_t large = LargeSize(p);
  const std::size_t old = large ? large : _msize(p);
  if (large ? n <= large : n < kLarge) {
    if (large) return p;
    void* q = __real_realloc(p, n);
    if (q) {
      Sub(static_cast<std::int64_t>(old));
      Add(static_cast<std::int64_t>(_msize(q)));
    } else if (n == 0) {
      Sub(static_cast<std::int64_t>(old));
    }
    return q;
  }
  // Into a block of the other kind (or a larger large one): moved.
  void* q = __wrap_malloc(n);
  if (!q) return nullptr;
  std::memcpy(q, p, old < n ? old : n);
  __wrap_free(p);
  return q;
}
}

#else

// glibc's own entry points, which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

namespace {
void* Counted(void* p) {
  if (p) Add(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
}  // namespace

void* malloc(std::size_t n) noexcept { return Counted(__libc_malloc(n)); }
void free(void* p) noexcept {
  if (p) Sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  __libc_free(p);
}
void* calloc(std::size_t n, std::size_t size) noexcept { return Counted(__libc_calloc(n, size)); }
void* realloc(void* p, std::size_t n) noexcept {
  const std::int64_t old = p ? static_cast<std::int64_t>(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, n);
  if (q) {
    // A null result with nonzero n skips both branches: the old block is still allocated and stays
    // counted.
    Sub(old);
    Add(static_cast<std::int64_t>(malloc_usable_size(q)));
  } else if (p && n == 0) {
    Sub(old);
  }
  return q;
}
void* reallocarray(void* p, std::size_t n, std::size_t size) noexcept {
  // Dividing avoids a product that wraps, and testing size first avoids dividing by zero.
  if (size && n > static_cast<std::size_t>(-1) / size) {
    errno = ENOMEM;
    return nullptr;
  }
  // Counted once, inside realloc above.
  return realloc(p, n * size);
}
void* memalign(std::size_t alignment, std::size_t n) noexcept { return Counted(__libc_memalign(alignment, n)); }
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
  void* p = memalign(alignment, n);
  // Failure is the return value, and *out stays untouched.
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t n) noexcept { return memalign(4096, n); }
// Rounds up to whole 4096-byte pages: 5000 becomes 8192.
void* pvalloc(std::size_t n) noexcept { return memalign(4096, (n + 4095) & ~std::size_t{4095}); }
}

#endif
