// JsonDocument: handles, the root, single-value documents, parsing and
// serializing.
#include "json/json_document.h"

#include "json/document_support.h"
#include "json/node.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/serializer.h"

namespace tovrel {

using namespace detail;

JsonDocument::JsonDocument(const JsonDocument& other) : root_(other.root_) { NodeAddRef(root_); }

JsonDocument::JsonDocument(JsonDocument&& other) noexcept : root_(other.root_) { other.root_ = nullptr; }

JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  if (this != &other) SetRootOrClear(other.root_);
  return *this;
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    JsonNode* old = root_;
    root_ = other.root_;
    other.root_ = nullptr;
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

void JsonDocument::SetRoot(JsonNode* node) {
  if (!node) return;
  NodeAddRef(node);
  JsonNode* old = root_;
  root_ = node;
  NodeRelease(old);
}

JsonDocument JsonDocument::NewObject() const { return Guarded(JsonDocument(), [] { return Adopt(NodeCreateObject()); }); }
JsonDocument JsonDocument::NewArray() const { return Guarded(JsonDocument(), [] { return Adopt(NodeCreateArray()); }); }
JsonDocument JsonDocument::NewNull() const { return Guarded(JsonDocument(), [] { return Adopt(NodeCreateNull()); }); }

JsonDocument JsonDocument::NewBoolean(bool value) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateBoolean(value)); });
}

JsonDocument JsonDocument::NewStringWide(std::u16string_view text) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateString(WideArg(text))); });
}

JsonDocument JsonDocument::NewString(std::string_view text) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateString(GbkArg(text))); });
}

JsonDocument JsonDocument::NewDouble(double value) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateDouble(value)); });
}

JsonDocument JsonDocument::NewInteger(std::int64_t value) const {
  return Guarded(JsonDocument(), [&] { return Adopt(NodeCreateInteger(value)); });
}

bool JsonDocument::ParseWide(std::u16string_view text, bool decodeUnicode) {
  return Guarded(false, [&] {
    JsonNode* fresh = NodeCreateObject();
    JsonNode* old = root_;
    root_ = fresh;
    NodeRelease(old);
    // The scan itself stops at the text's first zero.
    return ParseInto(root_, text, decodeUnicode) == kParseOk;
  });
}

bool JsonDocument::Parse(std::string_view text, bool decodeUnicode) {
  return Guarded(false, [&] { return ParseWide(GbkArg(text), decodeUnicode); });
}

bool JsonDocument::LoadWide(std::u16string_view text, bool decodeUnicode) {
  return Guarded(false, [&] {
    if (!root_) root_ = NodeCreateObject();
    return ParseInto(root_, text, decodeUnicode) == kParseOk;
  });
}

bool JsonDocument::Load(std::string_view text, bool decodeUnicode) {
  return Guarded(false, [&] { return LoadWide(GbkArg(text), decodeUnicode); });
}

std::u16string JsonDocument::ToTextWide(std::u16string_view path, bool indent, bool escape) const {
  return Guarded(std::u16string(), [&] { return SerializeWide(ResolvePath(root_, WideArg(path)), indent, escape); });
}

std::string JsonDocument::ToText(std::string_view path, bool indent, bool escape, bool stripQuotes) const {
  return Guarded(std::string(), [&] {
    std::string text = SerializeText(ResolvePath(root_, GbkArg(path)), indent, escape);
    if (stripQuotes && text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text.pop_back();
      text.erase(0, 1);
    }
    return text;
  });
}

}  // namespace tovrel
