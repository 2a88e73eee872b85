// JsonNode: one value of a JSON tree, reference-counted, in 24 bytes.
//
// A node is created free with one reference, held by its creator. Putting it
// into an object (ObjectPut) or an array (ArrayAppend) hands that reference to
// the container; a document that adopts it as root adds one. Lookups hand
// nodes out without references. When the count reaches 0 the node is taken
// out of its container, its children are released and it is freed. Releasing
// never recurses on the machine stack, however deep the tree.
//
// What the node holds depends on its kind and its form (NodeForm):
//   - numbers keep the literal they were written with, as their digits packed
//     into the value (the common shapes of up to 19 digits) or as a text; the
//     number itself is read from that literal when asked for, by the rules a
//     parse reads it with. Numbers made from a value keep the value; their
//     literal ("%.13g" for doubles, decimal digits for integers) is written
//     from it when asked for. An integer written exactly as its value's
//     digits keeps the value only.
//   - strings and raw tokens keep a Text (text.h); null and booleans no more
//     than their kind and value.
//   - containers keep either the block a parse made for them (inline: the
//     children themselves in one block of the parse's arena, members with
//     their names; never changed) or editable lists (linked: NodeList and
//     MemberTable, on the heap). The first change of a parsed container
//     makes it linked; its children stay where they are.
// A node's member name is kept by the object that holds it, beside it.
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
#include "json/text.h"

namespace tovrel {

namespace detail {
struct NodeList;
struct MemberTable;
struct InlineItems;
struct InlineMembers;
}  // namespace detail

// A reference count that is plain memory (the parse moves the nodes it makes
// into their final place before anyone else can reach them), changed only by
// atomic operations.
class RefCount {
 public:
  std::int32_t load(std::memory_order order = std::memory_order_seq_cst) const { return Ref().load(order); }
  std::int32_t fetch_add(std::int32_t n, std::memory_order order) { return Ref().fetch_add(n, order); }
  std::int32_t fetch_sub(std::int32_t n, std::memory_order order) { return Ref().fetch_sub(n, order); }
  void store(std::int32_t n, std::memory_order order) { Ref().store(n, order); }
  bool compare_exchange_weak(std::int32_t& expected, std::int32_t desired, std::memory_order order) {
    return Ref().compare_exchange_weak(expected, desired, order);
  }
  bool compare_exchange_strong(std::int32_t& expected, std::int32_t desired, std::memory_order order) {
    return Ref().compare_exchange_strong(expected, desired, order);
  }

 private:
  std::atomic_ref<std::int32_t> Ref() const { return std::atomic_ref<std::int32_t>(count_); }
  alignas(std::atomic_ref<std::int32_t>::required_alignment) mutable std::int32_t count_ = 1;
};

// The kind in one byte.
class KindByte {
 public:
  KindByte(JsonKind kind = JsonKind::Null) : kind_(static_cast<std::int8_t>(kind)) {}  // NOLINT
  operator JsonKind() const { return static_cast<JsonKind>(kind_); }                   // NOLINT

 private:
  std::int8_t kind_;
};

struct JsonNode {
  RefCount refCount;
  KindByte kind;
  std::uint8_t form = 0;    // detail::NodeForm, and where the node lives
  std::uint16_t shape = 0;  // a packed number's shape (detail::PackedNumber)
  // The container holding this node; none for a root or a free node. A
  // parsed node that lives on free keeps a reference to its arena here
  // instead, marked by its lowest bit (detail::IsKept).
  JsonNode* parent = nullptr;
  union Value {
    double d;
    std::int64_t i;
    std::int32_t b;
    std::uint64_t digits;            // a packed number's digits
    detail::TextBlock* text;         // strings; raw tokens and numbers kept as text
    detail::NodeList* list;          // linked arrays
    detail::MemberTable* table;      // linked objects
    detail::InlineItems* items;      // parsed arrays
    detail::InlineMembers* members;  // parsed objects
  } value{};
};

}  // namespace tovrel

namespace tovrel::detail {

enum NodeForm : std::uint8_t {
  kFormEmpty = 0,        // no literal and a zero value; a string without text; a container without lists
  kFormConstant = 1,     // null, true or false, with that literal
  kFormIntValue = 2,     // an integer: value.i; its literal is its decimal digits
  kFormDoubleValue = 3,  // a double: value.d; its literal is "%.13g" of it
  kFormPacked = 4,       // a number as written: value.digits and shape (PackedNumber)
  kFormText = 5,         // value.text: a string's text, a raw token, or a number as written
  kFormLinked = 6,       // value.list or value.table (none when they could not be made)
  kFormInline = 7,       // value.items or value.members: the block a parse made
  kFormMask = 0x0F,
  kInArena = 0x40,  // the node lives in a parse's arena (in its container's block); set when it is made
};

inline NodeForm FormOf(const JsonNode* node) { return static_cast<NodeForm>(node->form & kFormMask); }
inline void SetForm(JsonNode* node, NodeForm form) {
  node->form = static_cast<std::uint8_t>((node->form & ~kFormMask) | form);
}

// A parsed node that lives on free after its container let it go keeps its
// arena alive: the reference is in parent, tagged. Only the link changes
// then, never the node's form, which the documents that share the node read
// meanwhile.
inline bool IsKept(const JsonNode* node) { return reinterpret_cast<std::uintptr_t>(node->parent) & 1; }
inline Arena* KeptArena(const JsonNode* node) {
  return reinterpret_cast<Arena*>(reinterpret_cast<std::uintptr_t>(node->parent) & ~std::uintptr_t{1});
}
inline void SetKept(JsonNode* node, Arena* arena) {
  node->parent = reinterpret_cast<JsonNode*>(reinterpret_cast<std::uintptr_t>(arena) | 1);
}
// The container that holds the node, or none.
inline JsonNode* ContainerOf(const JsonNode* node) { return IsKept(node) ? nullptr : node->parent; }

// The lock of the links between shared nodes and their containers. A
// container whose last holder lets go of it frees itself on that holder's
// thread, while documents that share its children may be used on others:
// each such child loses its link (NodeForgetContainer) under this lock, and
// whoever follows the link from the shared child (Parent, KeyOf) holds it as
// well, so that it finds the container whole or finds none.
class ContainerLinkLock {
 public:
  ContainerLinkLock();
  ~ContainerLinkLock();
  ContainerLinkLock(const ContainerLinkLock&) = delete;
  ContainerLinkLock& operator=(const ContainerLinkLock&) = delete;
};
inline bool IsContainer(const JsonNode* node) {
  return node->kind == JsonKind::Array || node->kind == JsonKind::Object;
}

// Factories: a new free node on the heap with one reference. They throw
// std::bad_alloc when memory runs out.
JsonNode* NodeCreateObject();
JsonNode* NodeCreateArray();
JsonNode* NodeCreateNull();
JsonNode* NodeCreateBoolean(bool b);
JsonNode* NodeCreateString(TextView text);  // copies up to the first zero
JsonNode* NodeCreateDouble(double x);
JsonNode* NodeCreateInteger(std::int64_t n);
JsonNode* NodeCreateRaw(TextView text);  // text becomes the literal

// Kind changers: clear the content, then set the new kind and value. False
// only for no node.
bool NodeSetNull(JsonNode* node);
bool NodeSetDouble(JsonNode* node, double x);
bool NodeSetInteger(JsonNode* node, std::int64_t n);
bool NodeSetBoolean(JsonNode* node, bool b);
bool NodeSetString(JsonNode* node, TextView text);
bool NodeSetRaw(JsonNode* node, TextView text);
// A number of that kind read from a literal by the rules of a parse, made
// as a number made from its value is (with "%.13g" or decimal digits as its
// literal), unless that literal would denote another number than this one
// does (or none: a double beyond the range): then the number keeps the
// literal as written. So 1.50 becomes 1.5 and 1e3 1000, while an integer
// beyond 2^53, one beyond 64 bits, 1e400 or 0.1234567890123456 stay as
// they are: the number itself never changes. False only for no node.
bool NodeSetNumber(JsonNode* node, JsonKind kind, TextView literal);
// A free copy of a Double or Integer node by the same rule.
JsonNode* NodeCopyNumber(const JsonNode* node);
// Turns a node that is not an object (array) into an empty one; true for any node.
bool NodeMakeObject(JsonNode* node);
bool NodeMakeArray(JsonNode* node);

std::int32_t NodeAddRef(JsonNode* node);
// Adds a reference unless the count is 0 already (the node is being freed):
// whether it did. For a container reached from a shared child, under
// ContainerLinkLock.
bool NodeTryAddRef(JsonNode* node);
// Drops one reference; at zero the node leaves its container and is freed.
// Returns the new count.
std::int32_t NodeRelease(JsonNode* node);
// One reference to a node, released when it goes unless it was handed on
// (release): what a call made holds it until the call puts it in its place.
class OwnedNode {
 public:
  explicit OwnedNode(JsonNode* node = nullptr) noexcept : node_(node) {}
  OwnedNode(OwnedNode&& other) noexcept : node_(other.release()) {}
  OwnedNode& operator=(OwnedNode&& other) noexcept {
    if (this != &other) {
      NodeRelease(node_);
      node_ = other.release();
    }
    return *this;
  }
  ~OwnedNode() { NodeRelease(node_); }
  JsonNode* get() const { return node_; }
  JsonNode* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }
  JsonNode* release() {
    JsonNode* node = node_;
    node_ = nullptr;
    return node;
  }

 private:
  JsonNode* node_;
};

// Frees the payload (releasing children; a surviving child is left without
// container and name) and the literal; the kind stays.
//
// Releasing never allocates and never throws, however large or deep the
// tree (NodeRelease, NodeClearContent, NodeReset and what they call): it
// runs in destructors and on the way out of failed calls.
void NodeClearContent(JsonNode* node);
// Empties the node and keeps its kind (a container stays one, empty; a
// number becomes 0).
void NodeReset(JsonNode* node);
// Clears the tie of a node to the container it has just been taken out of
// (parent still names it). A parsed node keeps its arena alive from then on.
void NodeForgetContainer(JsonNode* node);
// A node the container that held it lets go of (already taken out of it):
// the container's reference is dropped; a document that still shares the
// node keeps it, free.
void NodeDropFromContainer(JsonNode* node);

// The literal of a scalar, and whether it has one.
bool NodeHasLiteral(const JsonNode* node);
std::u16string NodeLiteral(const JsonNode* node);
// The number a Double or Integer node holds (read from its literal when it
// keeps one); 0 for anything else.
double NodeDouble(const JsonNode* node);
std::int64_t NodeInteger(const JsonNode* node);
// The text of a string node (empty for anything else).
TextView NodeString(const JsonNode* node);

// Literal texts of numbers created from a value.
std::u16string FormatDouble(double x);  // "%.13g"
std::u16string FormatInteger(std::int64_t n);
// A double truncated toward zero; outside the 64-bit range the end of the
// range on its side (INT64_MIN for NaN).
std::int64_t TruncateToInt64(double x);

}  // namespace tovrel::detail
