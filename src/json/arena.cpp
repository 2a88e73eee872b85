#include "json/arena.h"

#include <cstdlib>
#include <new>

namespace tovrel::detail {

Arena* Arena::Create(std::size_t firstBlock) {
  auto* arena = new Arena;
  arena->nextBlock_ = firstBlock < 256 ? 256 : (firstBlock > kFirstBlock ? kFirstBlock : firstBlock);
  return arena;
}

Arena::~Arena() {
  for (Block* b = blocks_; b;) {
    Block* next = b->next;
    std::free(b);
    b = next;
  }
}

void Arena::Release(std::int32_t n) {
  if (refs_.fetch_sub(n, std::memory_order_acq_rel) == n) delete this;
}

// Blocks stay below the size at which the C library maps memory of its own
// for each allocation (and unmaps it on free), so a block freed by one parse
// serves the next without fresh page faults.
constexpr std::size_t kMaxBlock = 64 * 1024;

void* Arena::AllocateSlow(std::size_t bytes) {
  constexpr std::size_t kHeader = (sizeof(Block) + 7) & ~std::size_t{7};
  // A large request gets a block of its own and leaves the current one open.
  if (bytes > nextBlock_ / 4) {
    auto* b = static_cast<Block*>(std::malloc(kHeader + bytes));
    if (!b) throw std::bad_alloc();
    b->size = bytes;
    if (blocks_) {
      b->next = blocks_->next;
      blocks_->next = b;
    } else {
      b->next = nullptr;
      blocks_ = b;
    }
    return reinterpret_cast<char*>(b) + kHeader;
  }
  const std::size_t size = nextBlock_;
  if (nextBlock_ < kMaxBlock) nextBlock_ *= 2;
  auto* b = static_cast<Block*>(std::malloc(kHeader + size));
  if (!b) throw std::bad_alloc();
  b->size = size;
  b->next = blocks_;
  blocks_ = b;
  cur_ = reinterpret_cast<char*>(b) + kHeader;
  end_ = cur_ + size;
  void* p = cur_;
  cur_ += bytes;
  return p;
}

}  // namespace tovrel::detail
