// JsonNode: one value of a JSON tree, reference-counted.
//
// A node is created free with one reference, held by its creator. Putting it
// into an object (ObjectPut) or an array (ArrayAppend) hands that reference to
// the container; a document that adopts it as root adds one. Lookups hand
// nodes out without references. When the count reaches 0 the node is taken
// out of its container, its children are released and it is freed. Releasing
// never recurses on the machine stack, however deep the tree.
//
// Numbers keep the literal they were written with (a parsed token inside a
// container) or one formatted from their value ("%.13g" for doubles, decimal
// digits for integers); the serializer writes the literal.
//
// Thread contract: reference counts change atomically; everything else is
// unprotected, so a tree may be read from several threads only while nobody
// changes it or frees nodes in it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/arena.h"
#include "json/json_document.h"
#include "json/member_table.h"
#include "json/node_list.h"
#include "json/node_text.h"
#include "json/tokens.h"

namespace tovrel {

struct JsonNode {
  std::atomic<std::int32_t> refCount{1};
  std::uint32_t keyHash = 0;  // HashName(key) while an object member
  JsonKind kind = JsonKind::Null;
  bool hasLiteral = false;         // scalars: `text` holds the literal
  detail::Arena* arena = nullptr;  // the parse arena the node lives in; nullptr: the heap
  union Value {
    double d;
    std::int64_t i;
    std::int32_t b;
    detail::NodeList* list;       // Array
    detail::MemberTable* table;   // Object
  } value{};
  JsonNode* nextInBucket = nullptr;  // chain of the parent's member table
  JsonNode* parent = nullptr;        // the container holding this node
  detail::NodeText key;              // member name while an object member
  detail::NodeText text;             // String: its text; scalars: the literal
};

}  // namespace tovrel

namespace tovrel::detail {

// Factories: a new free node with one reference, on the heap or (for the
// parse that owns it) in arena. They throw std::bad_alloc when memory runs out.
JsonNode* NodeCreateObject(Arena* arena = nullptr);
JsonNode* NodeCreateArray(Arena* arena = nullptr, std::int32_t capacity = kListCapacity);
JsonNode* NodeCreateNull(Arena* arena = nullptr);
JsonNode* NodeCreateBoolean(bool b, Arena* arena = nullptr);
JsonNode* NodeCreateString(std::u16string_view text, Arena* arena = nullptr);  // copies up to the first zero
JsonNode* NodeCreateDouble(double x);
JsonNode* NodeCreateInteger(std::int64_t n);
JsonNode* NodeCreateRaw(std::u16string_view text, Arena* arena = nullptr);  // text becomes the literal
// A parsed number (Double: d, Integer: i) with its token as literal; plain,
// when given, describes the token (ReadPlainNumber) so that the literal can
// be kept as digits.
JsonNode* NodeCreateNumberToken(JsonKind kind, std::u16string_view token, double d, std::int64_t i, Arena* arena,
                                const PlainNumber* plain = nullptr);

// Kind changers: clear the content, then set the new kind and value. False
// only for no node.
bool NodeSetNull(JsonNode* node);
bool NodeSetDouble(JsonNode* node, double x);
bool NodeSetInteger(JsonNode* node, std::int64_t n);
bool NodeSetBoolean(JsonNode* node, bool b);
bool NodeSetString(JsonNode* node, std::u16string_view text);
bool NodeSetRaw(JsonNode* node, std::u16string_view text);
// Turns a node that is not an object (array) into an empty one; true for any node.
bool NodeMakeObject(JsonNode* node);
bool NodeMakeArray(JsonNode* node);

// Appends child to arrayNode (turned into an array first when it is none),
// taking over the caller's reference.
bool ArrayAppend(JsonNode* arrayNode, JsonNode* child);

std::int32_t NodeAddRef(JsonNode* node);
// Drops one reference; at zero the node leaves its container and is freed.
// Returns the new count.
std::int32_t NodeRelease(JsonNode* node);
// Frees the payload (releasing children, a surviving child is left without
// container and name) and the literal; the kind stays.
void NodeClearContent(JsonNode* node);
// Empties the node and keeps its kind and container structures.
void NodeReset(JsonNode* node);
// Takes the node out of its container (freeing its member name); the
// container's reference is not released here.
void NodeDetach(JsonNode* node);

// Clears the fields that tie a node to a container it no longer belongs to.
inline void NodeForgetContainer(JsonNode* node) {
  node->parent = nullptr;
  node->nextInBucket = nullptr;
  node->keyHash = 0;
  node->key.Clear();
}

// Literal texts of numbers created from a value.
std::u16string FormatDouble(double x);    // "%.13g"
std::u16string FormatInteger(std::int64_t n);
// A double truncated toward zero; INT64_MIN outside the 64-bit range or NaN.
std::int64_t TruncateToInt64(double x);

}  // namespace tovrel::detail
