/*
 * Forwards sizing, writing and escape checks to the active kernel, while bare strings are escaped
 * here in a plain loop. Writers on all threads share one spare output buffer through an atomic
 * slot. TakeSpare empties the slot, the writer may reallocate the block, and GiveBack returns or
 * frees it.
 */
#include "json/serializer.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "json/kernels.h"
#include "json/output_buffer.h"
#include "json/tokens.h"
#include "platform/codepage.h"

namespace tovrel::detail {
namespace {

std::atomic<BufferHead*> gSpare{nullptr};

// The spare goes with the module: freed when the plug-in is unloaded (or the
// program ends), so that loading it again does not leave one behind.
struct SpareRelease {
  ~SpareRelease() { std::free(gSpare.exchange(nullptr, std::memory_order_acquire)); }
} gSpareRelease;

}  // namespace

// The exchange makes the caller sole owner; a second writer meanwhile gets null and allocates its
// own. Acquire pairs with the release in GiveBack, making the block's size field visible.
BufferHead* TakeSpare() { return gSpare.exchange(nullptr, std::memory_order_acquire); }
void GiveBack(BufferHead* head) {
  if (!head) return;
  BufferHead* none = nullptr;
  // Only an empty slot is filled, since overwriting a block would leak it: of two returned
  // together, the second is freed.
  if (head->bytes > kSpareLimit ||
      !gSpare.compare_exchange_strong(none, head, std::memory_order_release, std::memory_order_relaxed)) {
    std::free(head);
  }
}

namespace {

// Appends text to out with escapes, copying the runs between them whole.
template <typename CharT, typename InT>
void AppendEscapedRuns(std::basic_string<CharT>& out, std::basic_string_view<InT> text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char second = EscapeOf(static_cast<char16_t>(text[i]));
    if (second == 0) continue;
    out.append(text.begin() + static_cast<std::ptrdiff_t>(run), text.begin() + static_cast<std::ptrdiff_t>(i));
    out.push_back(CharT('\\'));
    out.push_back(static_cast<CharT>(second));
    // For a/b, the slash at i = 1 flushes "a" and sets run to 2, leaving "b" for the final append.
    run = i + 1;
  }
  out.append(text.begin() + static_cast<std::ptrdiff_t>(run), text.end());
}

}  // namespace

void AppendEscaped(std::u16string& out, std::u16string_view text) { AppendEscapedRuns(out, text); }

bool NeedsEscapes(TextView text) { return ActiveKernel().needsEscapes(text); }

std::u16string EscapeString(std::u16string_view text) {
  std::u16string out;
  // Each escape adds one unit, so up to eight fit without regrowth.
  out.reserve(text.size() + 8);
  AppendEscaped(out, text);
  return out;
}

std::size_t SerializedSize(const JsonNode* node, bool indent, bool escape) {
  return ActiveKernel().serializedSize(node, indent, escape);
}

void WriteNode(const JsonNode* node, std::u16string& out, bool indent, bool escape) {
  ActiveKernel().writeWide(node, out, indent, escape);
}

std::u16string SerializeWide(const JsonNode* node, bool indent, bool escape) {
  std::u16string out;
  WriteNode(node, out, indent, escape);
  return out;
}

std::string SerializeText(const JsonNode* node, bool indent, bool escape) {
  std::string out;
  ActiveKernel().writeGbk(node, out, indent, escape);
  return out;
}

}  // namespace tovrel::detail
