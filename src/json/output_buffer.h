// The spare output buffer: one buffer that the serializer's outputs write
// into, kept between texts by the process (see json_document.h).
//
// Thread contract: any thread; whoever takes the spare has it to itself.
#pragma once

#include <cstddef>

namespace tovrel::detail {

// The buffers outputs write into start with their size. One of them is kept
// spare between texts: its pages are mapped already, which a fresh buffer
// of a long text pays for page by page. Whoever finds the spare takes it;
// a buffer is given back when the place is free and it is no larger than
// kSpareLimit, and freed otherwise. The head asks for no more alignment than
// malloc gives everywhere (8 bytes in the 32-bit C runtime); it takes 16
// bytes, so that where malloc aligns to 16 (as the 64-bit C library does) the
// characters after it are aligned to 16 as well, which the vector stores
// like (they assume no alignment).
struct BufferHead {
  std::size_t bytes;
  unsigned char spare[16 - sizeof(std::size_t)];
};
static_assert(sizeof(BufferHead) == 16 && alignof(BufferHead) <= 8, "malloc's alignment holds the head");
inline constexpr std::size_t kSpareLimit = std::size_t{1} << 20;

// The spare buffer, or none when another output has it (or there is none).
BufferHead* TakeSpare();
// Gives a buffer back as the spare when the place is free and it is no
// larger than kSpareLimit, frees it otherwise (none: nothing).
void GiveBack(BufferHead* head);

}  // namespace tovrel::detail
