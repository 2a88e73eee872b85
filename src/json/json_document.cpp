// JsonDocument: handles, the root, single-value documents, parsing and
// serializing.
#include "json/json_document.h"

#include <cmath>

#include "json/document_support.h"
#include "json/node.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/serializer.h"

namespace tovrel {

using namespace detail;

// Both handles share one tree, so a change made through either shows in the other; DeepCopy is
// what gives a separate one.
JsonDocument::JsonDocument(const JsonDocument& other) : root_(other.root_), lastParse_(other.lastParse_) {
  NodeAddRef(root_);
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept : root_(other.root_), lastParse_(other.lastParse_) {
  // Leaves the source without a root, so its destructor does not drop the reference that moved
  // here.
  other.root_ = nullptr;
}

JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  if (this != &other) {
    // SetRoot ignores null, so copying from a document without a root has to go through Clear to
    // empty this one.
    SetRootOrClear(other.root_);
    lastParse_ = other.lastParse_;
  }
  return *this;
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    JsonNode* old = root_;
    root_ = other.root_;
    lastParse_ = other.lastParse_;
    other.root_ = nullptr;
    // If both handles had the same root, each held a reference: this drops one and the one taken
    // over remains.
    NodeRelease(old);
  }
  return *this;
}

JsonDocument::~JsonDocument() { NodeRelease(root_); }

void JsonDocument::SetRootOrClear(JsonNode* node) {
  if (node) {
    SetRoot(node);
  } else {
    Clear();
  }
}

// Takes over the reference that the caller holds, such as the one a new node starts with; Share
// adds one for a node that others keep.
JsonDocument JsonDocument::Adopt(JsonNode* node) { return JsonDocument(node); }

JsonDocument JsonDocument::Share(JsonNode* node) {
  NodeAddRef(node);
  return JsonDocument(node);
}

void JsonDocument::Clear() {
  JsonNode* old = root_;
  root_ = nullptr;
  NodeRelease(old);
}

JsonNode* JsonDocument::GetRoot() const { return root_; }

// Null leaves the current root in place. The new node is retained before the old root is released,
// because it may be that same root or lie beneath it and would otherwise be freed first.
void JsonDocument::SetRoot(JsonNode* node) {
  if (!node) return;
  NodeAddRef(node);
  JsonNode* old = root_;
  root_ = node;
  NodeRelease(old);
}

// The first argument of Guarded, a document without a root, is the result when the node cannot be
// made; the other New functions work the same way.
JsonDocument JsonDocument::NewObject() const {
  return Guarded(JsonDocument(), [] { return Adopt(NodeCreateObject()); });
}
JsonDocument JsonDocument::NewArray() const {
  return Guarded(JsonDocument(), [] { return Adopt(NodeCreateArray()); });
}
JsonDocument JsonDocument::NewNull() const {
  return Guarded(JsonDocument(), [] { return Adopt(NodeCreateNull()); });
}

JsonDocument JsonDocument::NewBoolean(bool value) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateBoolean(value)); });
}

JsonDocument JsonDocument::NewStringWide(std::u16string_view text) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateString(WideArg(text))); });
}

JsonDocument JsonDocument::NewString(std::string_view text) const {
  // The text ends at its first zero byte: the five bytes a, b, zero, c, d give the string ab.
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateString(GbkArg(text))); });
}

JsonDocument JsonDocument::NewDouble(double value) const {
  if (!std::isfinite(value)) return JsonDocument();  // no JSON text for it
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateDouble(value)); });
}

JsonDocument JsonDocument::NewInteger(std::int64_t value) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateInteger(value)); });
}

// Parses a text into the root (a fresh one when asked, or when there is
// none) and records the outcome: the UTF-16 text, or the GBK text gbk when
// one is given. A fresh root replaces the old one once the parse is over,
// unless memory ran out: the document is then as it was.
bool JsonDocument::ParseInRoot(std::u16string_view text, const std::string_view* gbk, bool decodeUnicode, bool fresh) {
  const auto parse = [&](JsonNode* target, std::size_t& offset) {
    // The scan itself stops at the text's first zero.
    return static_cast<JsonParseStatus>(gbk ? ParseGbkInto(target, *gbk, decodeUnicode, &offset)
                                            : ParseInto(target, text, decodeUnicode, &offset));
  };
  std::size_t offset = 0;
  JsonParseStatus status;
  if (fresh || !root_) {
    OwnedNode made(NodeCreateObject());
    status = parse(made.get(), offset);
    if (status != JsonParseStatus::OutOfMemory) {
      JsonNode* old = root_;
      root_ = made.release();
      NodeRelease(old);
    }
  } else {
    status = parse(root_, offset);
  }
  lastParse_ = JsonParseError{status, offset};
  return status == JsonParseStatus::Ok;
}

bool JsonDocument::ParseWide(std::u16string_view text, bool decodeUnicode) {
  lastParse_ = JsonParseError{JsonParseStatus::OutOfMemory, 0};  // unless the parse gets to say otherwise
  return Guarded(false, [&] { return ParseInRoot(text, nullptr, decodeUnicode, true); });
}

bool JsonDocument::Parse(std::string_view text, bool decodeUnicode) {
  lastParse_ = JsonParseError{JsonParseStatus::OutOfMemory, 0};
  // The scan stops at the text's first zero itself (no pass of its own to
  // find it first).
  return Guarded(false, [&] { return ParseInRoot({}, &text, decodeUnicode, true); });
}

// Unlike ParseWide, keeps an existing root and parses into that node, so other handles sharing it
// see the result.
bool JsonDocument::LoadWide(std::u16string_view text, bool decodeUnicode) {
  lastParse_ = JsonParseError{JsonParseStatus::OutOfMemory, 0};
  return Guarded(false, [&] { return ParseInRoot(text, nullptr, decodeUnicode, false); });
}

bool JsonDocument::Load(std::string_view text, bool decodeUnicode) {
  lastParse_ = JsonParseError{JsonParseStatus::OutOfMemory, 0};
  // The scan stops at the text's first zero itself (no pass of its own to
  // find it first).
  return Guarded(false, [&] { return ParseInRoot({}, &text, decodeUnicode, false); });
}

std::u16string JsonDocument::ToTextWide(std::u16string_view path, bool indent, bool escape) const {
  return Guarded(std::u16string(), [&] { return SerializeWide(ResolvePath(root_, WideArg(path)), indent, escape); });
}

std::string JsonDocument::ToText(std::string_view path, bool indent, bool escape, bool stripQuotes) const {
  return Guarded(std::string(), [&] {
    std::string text = SerializeText(ResolvePath(root_, GbkArg(path)), indent, escape);
    // Two characters are required so that a lone quote is not taken for both ends. Just the outer
    // pair goes: a four-byte "ab" becomes ab, and escapes inside stay as written.
    if (stripQuotes && text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text.pop_back();
      text.erase(0, 1);
    }
    return text;
  });
}

}  // namespace tovrel
