// Arena: the memory of the nodes that one parse makes.
//
// A parse creates many small nodes, texts and container blocks at once;
// taking each from the general heap costs more than the scan itself. One
// parse therefore allocates them from an arena of large blocks, and nothing
// in it is freed piecemeal: all its blocks go when its last reference does.
// The references are held by what keeps parts of the arena in use: each
// container block placed in it (it holds the container's children), each
// node of it that lives on free after its container let it go (say, shared
// by another document), and the parse while it fills the arena. So a node
// taken out of a parsed tree keeps its whole arena's memory alive until it
// dies.
//
// Only the parse that created an arena allocates from it: every later change
// of those nodes (new texts, grown containers, new nodes) takes the general
// heap.
//
// Thread contract: Allocate is for the one thread that runs the parse;
// Retain and Release are atomic and may run on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tovrel::detail {

class Arena {
 public:
  // A new arena holding one reference (the creator's), whose first block is
  // about firstBlock bytes (a small text's tree needs no large block).
  // Throws std::bad_alloc.
  static Arena* Create(std::size_t firstBlock = kFirstBlock);

  // bytes of storage, aligned to 8; lives until the arena is freed. Throws
  // std::bad_alloc.
  void* Allocate(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - cur_) < bytes) return AllocateSlow(bytes);
    void* p = cur_;
    cur_ += bytes;
    return p;
  }

  void Retain(std::int32_t n = 1) { refs_.fetch_add(n, std::memory_order_relaxed); }

  // The parse's references: BeginFill takes a large provisional count, each
  // container block placed in the arena is counted without an atomic step
  // (only the filling thread places them), and EndFill turns the provisional
  // count into one reference per block placed. Blocks released meanwhile (a
  // replaced duplicate, a failed parse) take theirs from the provisional
  // count, which keeps the arena alive until EndFill.
  void BeginFill() { Retain(kProvisional); }
  void CountPlaced() { ++placed_; }
  void EndFill() {
    const std::int32_t unused = kProvisional - placed_;
    placed_ = 0;
    if (unused > 0) {
      Release(unused);
    } else if (unused < 0) {
      Retain(-unused);
    }
  }
  // Drops n references; the last one frees the arena.
  void Release(std::int32_t n = 1);

  // The block of the parse's outermost container once the parse succeeded.
  // While the arena is untouched (no node of it shared with a document, none
  // changed, no container of it edited), that block's subtree is everything
  // the arena holds and every reference to the arena comes from it: it can
  // go with the arena at once, without a visit of each node (FreeWhole).
  void SetWhole(const void* block) { whole_ = block; }
  bool HoldsOnly(const void* block) const { return block == whole_ && !touched_.load(std::memory_order_acquire); }
  void Touch() { touched_.store(true, std::memory_order_release); }
  void FreeWhole() { delete this; }

  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

 private:
  struct Block {
    Block* next;
    std::size_t size;
  };
  Arena() = default;
  ~Arena();
  void* AllocateSlow(std::size_t bytes);

  static constexpr std::int32_t kProvisional = 1 << 30;
  static constexpr std::size_t kFirstBlock = 16 * 1024;

  std::atomic<std::int32_t> refs_{1};
  std::atomic<bool> touched_{false};
  const void* whole_ = nullptr;
  std::int32_t placed_ = 0;
  Block* blocks_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextBlock_ = kFirstBlock;
};

}  // namespace tovrel::detail
