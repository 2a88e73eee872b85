// Keys and values of a HashTable: integers, texts and byte blocks.
//
// A table fixes one ItemKind for its keys and one for its values when it is
// made. Arguments reach a table as an ItemView (a non-owning view that the
// caller keeps alive for the call); what a table hands out is an Item, a copy
// that the caller owns. A table reads from an ItemView only the part that
// matches its kind: the integer for kind 3, the bytes for kinds 10 and 11.
//
// Texts are zero-terminated GBK byte strings: a text is taken up to its first
// zero byte. A text or byte block may be absent, which is not the same as an
// empty one (an absent item is stored as none and equals only an absent item).
//
// Thread contract: plain values; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

// ItemKind codes.
inline constexpr std::int32_t kItemInteger = 3;  // the 32-bit value itself
inline constexpr std::int32_t kItemText = 10;    // zero-terminated byte string, or absent
inline constexpr std::int32_t kItemBytes = 11;   // byte block (int32 1, int32 L, L bytes), or absent

class Item;

// A key or value handed to a table. Implicit from an integer and from texts,
// so that `table.Put("name", "value")` and `table.Put(7, 42)` read naturally;
// byte blocks are made with ItemView::Bytes.
class ItemView {
 public:
  // An absent text or block; as an integer, 0.
  constexpr ItemView() noexcept = default;
  // An integer item.
  constexpr ItemView(std::int32_t integer) noexcept : integer_(integer) {}
  // A text up to its first zero byte; a null pointer is the absent text.
  ItemView(const char* text) noexcept;
  ItemView(const std::string& text) noexcept;
  ItemView(std::string_view text) noexcept;
  // The item of a copy that a table handed out.
  ItemView(const Item& item) noexcept;

  // A present byte block holding these data bytes (the block's L bytes).
  static ItemView Bytes(const void* data, std::size_t length) noexcept;
  static ItemView Bytes(std::string_view data) noexcept { return Bytes(data.data(), data.size()); }
  // A text of `length` bytes at `text`, none of them zero, followed by a zero byte.
  static ItemView TerminatedText(const char* text, std::size_t length) noexcept;

  std::int32_t integer() const noexcept { return integer_; }
  bool present() const noexcept { return present_; }
  // The bytes of a present text (without its terminator, cut at the first zero
  // byte) or of a block's data.
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // Whether data()[size()] is a zero byte that may be read.
  bool terminated() const noexcept { return terminated_; }
  // The length of the item as a text: size() up to its first zero byte.
  std::size_t text_size() const noexcept;

 private:
  std::int32_t integer_ = 0;
  bool present_ = false;
  bool terminated_ = false;
  bool textCut_ = false;  // size() is already cut at the first zero byte
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// A key or value handed out by a table: an owned copy. For integer kinds
// only Integer() means anything; for texts and blocks Data() holds the text's
// bytes or the block's data bytes, and IsAbsent() tells an absent item.
class Item {
 public:
  Item() = default;  // absent; as an integer, 0
  explicit Item(std::int32_t integer) : integer_(integer), present_(true) {}
  static Item Data(std::string_view bytes) {
    Item item;
    item.present_ = true;
    item.data_.assign(bytes.data(), bytes.size());
    return item;
  }

  bool IsAbsent() const noexcept { return !present_; }
  std::int32_t Integer() const noexcept { return integer_; }
  const std::string& Data() const noexcept { return data_; }

  friend bool operator==(const Item& a, const Item& b) {
    return a.present_ == b.present_ && a.integer_ == b.integer_ && a.data_ == b.data_;
  }

 private:
  std::int32_t integer_ = 0;
  bool present_ = false;
  std::string data_;
};

// The hash of an item of the given kind, in 32-bit arithmetic with
// wrap-around over unsigned bytes:
//   integer: the value itself;
//   text: b[0] + 31*b[1] + 31^2*b[2] + ... over its bytes ("abc" is 98274);
//   byte block of length L: the same sum over the first L bytes of its record
//     (int32 1, int32 L, the data), so the two leading fields take part and,
//     when L >= 8, the last 8 data bytes do not;
//   an absent text or block, and any other kind: 0.
std::int32_t HashItem(std::int32_t kind, const ItemView& item) noexcept;

// The bucket of a hash: (hash AND 0x7FFFFFFF) modulo bucketCount.
// REQUIRES: bucketCount > 0.
inline std::int32_t BucketOf(std::int32_t hash, std::int32_t bucketCount) noexcept {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(hash) & 0x7FFFFFFFu) %
                                   static_cast<std::uint32_t>(bucketCount));
}

}  // namespace tovrel
