/*
 * Keeps a running total of heap bytes and its high-water mark by standing between the program and
 * the C runtime's allocator. Allocations are forwarded first and counted by the size of the block
 * that comes back. Releases read that size before forwarding, because a freed block can no longer
 * be asked. Both platform branches feed the same two atomics through Add and Sub.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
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

// The C runtime's functions, reached through the linker's --wrap: every call
// of malloc in the program (the C++ runtime's included) comes here first.
extern "C" {
void* __real_malloc(std::size_t);
void __real_free(void*);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);

void* __wrap_malloc(std::size_t n) {
  void* p = __real_malloc(n);
  if (p) Add(static_cast<std::int64_t>(_msize(p)));
  return p;
}
void __wrap_free(void* p) {
  if (p) Sub(static_cast<std::int64_t>(_msize(p)));
  __real_free(p);
}
void* __wrap_calloc(std::size_t n, std::size_t size) {
  void* p = __real_calloc(n, size);
  if (p) Add(static_cast<std::int64_t>(_msize(p)));
  return p;
}
void* __wrap_realloc(void* p, std::size_t n) {
  // Read now, since the block may be gone after the call.
  const std::int64_t old = p ? static_cast<std::int64_t>(_msize(p)) : 0;
  void* q = __real_realloc(p, n);
  if (q) {
    // Subtracting first keeps the two sizes from overlapping in the peak: growing the only block
    // from 100 to 160 bytes peaks at 160, not 260.
    Sub(old);
    Add(static_cast<std::int64_t>(_msize(q)));
  } else if (n == 0) {
    Sub(old);
  }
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
