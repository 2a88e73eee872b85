/*
 * Wraps texts, byte blocks and copied items in non-owning views and hashes them. The constructors
 * settle once whether an item is present, where its text ends and whether a zero byte may be read
 * behind it; text_size and HashItem rely on those flags. The data pointer is borrowed, so the
 * source must outlive the view.
 */
#include "hashtable/hash_item.h"

#include <cstring>

namespace tovrel {
namespace {

// The search is bounded by size, so the bytes need no terminator; without a zero byte the whole
// size counts.
std::size_t TextLength(const char* text, std::size_t size) {
  const void* zero = std::memchr(text, '\0', size);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : size;
}

// h = h * 31 + byte, from the last byte to the first.
std::uint32_t HashBytes(std::uint32_t h, const unsigned char* bytes, std::size_t size) {
  // Going backwards gives the first byte the factor 1: for "ab", h is 98, then 98 * 31 + 97 =
  // 3135. Unsigned arithmetic makes overflow wrap instead of being undefined.
  for (std::size_t i = size; i > 0; --i) h = h * 31u + bytes[i - 1];
  return h;
}

}  // namespace

ItemView::ItemView(const char* text) noexcept {
  if (text == nullptr) return;
  present_ = true;
  terminated_ = true;
  textCut_ = true;
  data_ = text;
  size_ = std::strlen(text);
}

ItemView::ItemView(const std::string& text) noexcept
    : present_(true),
      terminated_(true),
      textCut_(true),
      data_(text.c_str()),
      size_(TextLength(text.data(), text.size())) {}

// size_ is computed from data_, which works because data_ is declared before it in the class. A
// view with a null pointer becomes a present, empty text, unlike a null char pointer, which is
// absent.
ItemView::ItemView(std::string_view text) noexcept
    : present_(true),
      textCut_(true),
      data_(text.data() != nullptr ? text.data() : ""),
      size_(TextLength(data_, text.size())) {
  // Cut at a zero byte inside the view: that byte may be read.
  terminated_ = text.data() == nullptr || size_ < text.size();
}

// textCut_ stays false because the copy may be a block with zero bytes inside; text_size then
// searches for the first one.
ItemView::ItemView(const Item& item) noexcept : integer_(item.Integer()) {
  if (item.IsAbsent()) return;
  present_ = true;
  terminated_ = true;  // std::string keeps a zero byte after its data
  data_ = item.Data().c_str();
  size_ = item.Data().size();
}

// terminated_ stays false, so nobody reads behind the block. Null data gives a present, empty
// block whatever the length.
ItemView ItemView::Bytes(const void* data, std::size_t length) noexcept {
  ItemView view;
  view.present_ = true;
  view.data_ = data != nullptr ? static_cast<const char*>(data) : "";
  view.size_ = data != nullptr ? length : 0;
  return view;
}

// Nothing is scanned here: a wrong length or a missing zero byte would go unnoticed, and later
// readers would trust it.
ItemView ItemView::TerminatedText(const char* text, std::size_t length) noexcept {
  ItemView view;
  view.present_ = true;
  view.terminated_ = true;
  view.textCut_ = true;
  view.data_ = text;
  view.size_ = length;
  return view;
}

std::size_t ItemView::text_size() const noexcept { return textCut_ ? size_ : TextLength(data_, size_); }

std::int32_t HashItem(std::int32_t kind, const ItemView& item) noexcept {
  switch (kind) {
    case kItemInteger: return item.integer();
    case kItemText: {
      // Tested before text_size, as an absent view has no data pointer to search. An absent and an
      // empty text both hash to 0, so the hash cannot tell them apart.
      if (!item.present()) return 0;
      const std::size_t n = item.text_size();
      return static_cast<std::int32_t>(HashBytes(0, reinterpret_cast<const unsigned char*>(item.data()), n));
    }
    case kItemBytes: {
      if (!item.present()) return 0;
      // The first L bytes of the record: the 8 header bytes, then data bytes.
      const std::uint32_t length = static_cast<std::uint32_t>(item.size());
      const unsigned char header[8] = {1,
                                       0,
                                       0,
                                       0,
                                       static_cast<unsigned char>(length),
                                       static_cast<unsigned char>(length >> 8),
                                       static_cast<unsigned char>(length >> 16),
                                       static_cast<unsigned char>(length >> 24)};
      const std::size_t total = item.size();
      // With 10 data bytes, the first 2 and all 8 header bytes are hashed. With 3, only the header
      // bytes 1, 0, 0 are, giving 1 whatever the data. Equal hashes therefore do not mean equal
      // blocks.
      const std::size_t fromData = total > 8 ? total - 8 : 0;
      const std::size_t fromHeader = total < 8 ? total : 8;
      // The data goes in before the header because the hash runs from the last byte to the first.
      std::uint32_t h = HashBytes(0, reinterpret_cast<const unsigned char*>(item.data()), fromData);
      h = HashBytes(h, header, fromHeader);
      return static_cast<std::int32_t>(h);
    }
    default: return 0;
  }
}

}  // namespace tovrel
