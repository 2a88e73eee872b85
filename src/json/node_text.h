// NodeText: a zero-terminated UTF-16 text owned by a node (its member name,
// its string or its literal), stored on the general heap or in the arena of
// the parse that made the node.
//
// Thread contract: none of its own; it belongs to its node.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovrel::detail {

class Arena;

class NodeText {
 public:
  NodeText() = default;
  NodeText(const NodeText&) = delete;
  NodeText& operator=(const NodeText&) = delete;
  ~NodeText() { Clear(); }

  std::u16string_view view() const { return data_ ? std::u16string_view(data_, size_) : std::u16string_view(); }
  operator std::u16string_view() const { return view(); }
  const char16_t* c_str() const { return data_ ? data_ : u""; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(std::u16string_view other) const { return view() == other; }
  bool onHeap() const { return data_ && heap_; }

  // A copy of text (which may be this text itself), from arena when given.
  void Assign(std::u16string_view text, Arena* arena = nullptr);
  void Clear() {
    if (data_ && heap_) FreeHeap();
    data_ = nullptr;
    size_ = 0;
    heap_ = false;
  }

 private:
  void FreeHeap();

  char16_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  bool heap_ = false;
};

}  // namespace tovrel::detail
