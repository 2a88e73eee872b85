/*
 * Counts allocations down in shared atomics and makes the chosen one fail. The malloc family's
 * wrappers and the replaced operator new both ask Fails() before they reach the C library. Arming
 * sets the countdown; disarming stops it and reports whether it struck.
 */
#include "json_alloc_budget.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> gLeft{0};  // allocations until the one that fails; 0: not armed
std::atomic<bool> gArmed{false};
std::atomic<bool> gFromThenOn{false};
std::atomic<bool> gFailed{false};

// Whether this allocation fails.
bool Fails() {
  // While disarmed, the countdown is left untouched.
  if (!gArmed.load(std::memory_order_relaxed)) return false;
  // With k = 3 the calls get 2, 1 and 0, and the third fails. The fourth gets -1 and fails only if
  // gFromThenOn is set.
  const long left = gLeft.fetch_sub(1, std::memory_order_relaxed) - 1;
  if (left > 0) return false;
  if (left < 0 && !gFromThenOn.load(std::memory_order_relaxed)) return false;
  gFailed.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace

namespace jsontest {

void ArmAllocationFailure(long k, bool fromThenOn) {
  gFailed.store(false);
  gFromThenOn.store(fromThenOn);
  gLeft.store(k);
  // Set last, so that the count and mode are in place before Fails() uses them.
  gArmed.store(true);
}

bool DisarmAllocationFailure() {
  gArmed.store(false);
  return gFailed.load();
}

}  // namespace jsontest

// The C library's allocator, which the wrappers and operator new call once
// the budget allows.
extern "C" {
void* __real_malloc(std::size_t n);
void* __real_calloc(std::size_t n, std::size_t size);
void* __real_realloc(void* p, std::size_t n);

void* __wrap_malloc(std::size_t n) { return Fails() ? nullptr : __real_malloc(n); }
void* __wrap_calloc(std::size_t n, std::size_t size) { return Fails() ? nullptr : __real_calloc(n, size); }
// A refused call leaves p allocated and still the caller's.
void* __wrap_realloc(void* p, std::size_t n) { return Fails() ? nullptr : __real_realloc(p, n); }
}

namespace {

void* New(std::size_t n) {
  if (Fails()) throw std::bad_alloc();
  // Calling malloc here would go through the wrapper and count one new twice. Zero becomes one
  // because malloc(0) may return null, which would look like exhaustion.
  void* p = __real_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* NewAligned(std::size_t n, std::align_val_t align) {
  if (Fails()) throw std::bad_alloc();
  const auto a = static_cast<std::size_t>(align);
  // Rounds the size up to a multiple of the alignment: 20 bytes at 16 become 32.
  void* p = std::aligned_alloc(a, (n + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return New(n); }
void* operator new[](std::size_t n) { return New(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program.
  try {
    return New(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return New(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
// free fits both the plain and the aligned forms, as their memory comes from the C allocator.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
