// Text: a member name, a string or a literal of the tree, in one block.
//
// A text whose characters are all ASCII is stored one byte per character
// (narrow); any other in UTF-16 (wide). Most JSON text is ASCII, so this
// halves most of it, and an ASCII text is the same bytes in GBK, which the
// plug-in reads and writes. Either way the characters are followed by a zero
// (byte or code unit). The block is on the heap (then its owner frees it) or
// in a parse's arena (then it goes with the arena).
//
// TextView is a read-only view of the characters of a Text, or of characters
// elsewhere in either width; it compares and converts without caring which.
//
// Thread contract: a Text is written only while it is made; views may be
// read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tovrel::detail {

class Arena;

struct TextBlock {
  std::uint32_t size;   // characters
  std::uint8_t wide;    // 1: UTF-16 code units follow; 0: ASCII bytes
  std::uint8_t heap;    // 1: on the general heap, freed by its owner
  std::uint16_t flags;  // kPlain when known

  // No character of the text needs an escape in JSON (known for member
  // names of a parse, which the serializer writes again and again).
  static constexpr std::uint16_t kPlain = 1;

  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
  const char16_t* units() const { return reinterpret_cast<const char16_t*>(this + 1); }
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  char16_t* units() { return reinterpret_cast<char16_t*>(this + 1); }
};
static_assert(sizeof(TextBlock) == 8, "the characters follow at an even offset");

// True when every character is below U+0080.
bool IsAscii(std::u16string_view text);
bool IsAscii(std::string_view text);
// Whether n ASCII bytes and n code units are the same characters.
bool SameChars(const char* ascii, const char16_t* units, std::size_t n);
// n code units, all ASCII, as bytes into out.
void NarrowAsciiUnits(const char16_t* units, std::size_t n, char* out);

class TextView {
 public:
  TextView() = default;
  TextView(std::string_view ascii) : data_(ascii.data()), size_(ascii.size()), wide_(false) {}  // NOLINT
  TextView(std::u16string_view wide) : data_(wide.data()), size_(wide.size()), wide_(true) {}   // NOLINT
  TextView(const std::u16string& wide) : TextView(std::u16string_view(wide)) {}                 // NOLINT
  TextView(const char16_t* wide) : TextView(std::u16string_view(wide)) {}                       // NOLINT
  explicit TextView(const TextBlock* text)
      : data_(text ? static_cast<const void*>(text + 1) : nullptr),
        size_(text ? text->size : 0),
        wide_(text && text->wide) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool wide() const { return wide_; }
  char16_t operator[](std::size_t i) const {
    return wide_ ? static_cast<const char16_t*>(data_)[i]
                 : static_cast<unsigned char>(static_cast<const char*>(data_)[i]);
  }
  std::string_view narrow() const { return {static_cast<const char*>(data_), wide_ ? 0 : size_}; }
  std::u16string_view units() const { return {static_cast<const char16_t*>(data_), wide_ ? size_ : 0}; }

  bool operator==(TextView other) const {
    if (size_ != other.size_) return false;
    if (!wide_ && !other.wide_) return size_ == 0 || std::memcmp(data_, other.data_, size_) == 0;
    return EqualsSlow(other);
  }
  // The characters as UTF-16, appended or as a string.
  void AppendTo(std::u16string& out) const;
  std::u16string str() const;
  // The document's index hash of the characters (name_hash.h).
  std::uint32_t Hash() const;

 private:
  bool EqualsSlow(TextView other) const;

  const void* data_ = nullptr;
  std::size_t size_ = 0;
  bool wide_ = false;
};

// A new Text of these characters (narrow when they are all ASCII), from the
// arena when one is given, else from the heap; in an arena, prefix bytes of
// the caller's go before it. Throws std::bad_alloc.
TextBlock* MakeText(TextView text, Arena* arena = nullptr, std::size_t prefix = 0);
// Frees a text of the heap; arena texts go with their arena.
void FreeText(TextBlock* text);

}  // namespace tovrel::detail
