// NodeText: a zero-terminated UTF-16 text owned by a node (its member name,
// its string or its literal), stored on the general heap or in the arena of
// the parse that made the node, or a constant text that nobody owns (the
// literals null, true and false).
//
// A number literal of the plain shapes that parsing meets most (an optional
// sign, at most 19 digits with at most one point, such as -65.613616999999977
// or 007) is kept in the text's own fields instead of a copy: its digits as
// one integer, the count of digits before the point and which of sign and
// point it has. Such a text has no characters to view; AppendTo and str()
// write it out, size() is its length. Number-heavy texts are mostly such
// literals, and their copies would be about a third of the parsed tree.
//
// Thread contract: none of its own; it belongs to its node.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel::detail {

class Arena;

class NodeText {
 public:
  NodeText() = default;
  NodeText(const NodeText&) = delete;
  NodeText& operator=(const NodeText&) = delete;
  ~NodeText() { Clear(); }

  // The characters; not for a number kept as digits (see packed()).
  std::u16string_view view() const {
    assert(!packed());
    return data_ ? std::u16string_view(data_, size_) : std::u16string_view();
  }
  // Zero-terminated; not for a number kept as digits.
  const char16_t* c_str() const {
    assert(!packed());
    return data_ ? data_ : u"";
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(std::u16string_view other) const {
    if (size_ != other.size()) return false;
    return packed() ? str() == other : other.compare(0, other.size(), data_, size_) == 0;
  }
  bool onHeap() const { return heap_; }
  bool packed() const { return (flags_ & kPacked) != 0; }

  // Appends the text to out; str() is the text as a string. Both write a
  // number kept as digits out in full.
  void AppendTo(std::u16string& out) const;
  std::u16string str() const;

  // Room to spell out a number kept as digits (whole groups of eight digits,
  // sign and point).
  static constexpr std::size_t kSpellUnits = 26;

  // A copy of text (which may be this text itself), from arena when given.
  void Assign(std::u16string_view text, Arena* arena = nullptr);
  // Refers to text, which outlives every node (a literal of the program).
  void AssignConstant(std::u16string_view text);
  // Keeps the number token of the plain shape that sign ('-', '+' or 0),
  // the digits (all of them as one integer), the count of digits before the
  // point and the count after it (-1: no point) describe, as digits. False,
  // and nothing changed, when it has more than 19 digits.
  bool AssignDecimal(char16_t sign, std::uint64_t digits, int intDigits, int places);
  void Clear() {
    if (heap_) FreeHeap();
    data_ = nullptr;
    size_ = 0;
    heap_ = false;
    flags_ = 0;
    intDigits_ = 0;
  }

 private:
  enum : std::uint8_t { kPacked = 1, kMinus = 2, kPlus = 4, kPoint = 8 };

  struct SpellBuffer {
    char16_t units[kSpellUnits];
  };
  // The characters: the stored ones, or a kept number written into buffer.
  std::u16string_view Spell(SpellBuffer& buffer) const;
  void FreeHeap();
  // The digits of a kept number: intDigits_ before the point and the rest
  // after it, written from the integer with leading zeros as needed.
  std::size_t DigitCount() const;

  union {
    const char16_t* data_ = nullptr;
    std::uint64_t digits_;  // a kept number's digits
  };
  std::uint32_t size_ = 0;
  bool heap_ = false;           // data_ is the general heap's
  std::uint8_t flags_ = 0;      // kPacked and, when packed, kMinus, kPlus, kPoint
  std::uint8_t intDigits_ = 0;  // a kept number's digits before the point
};

}  // namespace tovrel::detail
