#include "json/node.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "json/child_blocks.h"
#include "json/member_table.h"
#include "json/node_list.h"
#include "json/packed_number.h"
#include "json/tokens.h"
#include "platform/locks.h"

namespace tovrel::detail {
namespace {

TextView UpToZero(TextView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0) return text.wide() ? TextView(text.units().substr(0, i)) : TextView(text.narrow().substr(0, i));
  }
  return text;
}

// A heap copy of the characters, or none for no characters.
TextBlock* HeapCopy(TextView text) {
  text = UpToZero(text);
  return text.empty() ? nullptr : MakeText(text);
}

// A heap node is made as a member, with room for its name beside it
// (child_blocks.h).
JsonNode* NewNode(JsonKind kind, NodeForm form) {
  JsonNode* node = &(new Member)->node;
  node->kind = kind;
  node->form = form;
  return node;
}

// The arena of the block a parsed container keeps its children in, when that
// block is all the untouched arena holds (see Arena::HoldsOnly).
Arena* WholeArenaOf(const JsonNode* node) {
  if (FormOf(node) != kFormInline) return nullptr;
  const void* block = node->kind == JsonKind::Array ? static_cast<const void*>(node->value.items)
                                                    : static_cast<const void*>(node->value.members);
  Arena* arena = node->kind == JsonKind::Array ? node->value.items->arena : node->value.members->arena;
  return arena && arena->HoldsOnly(block) ? arena : nullptr;
}

// A parsed node about to change (or to be shared): its arena is no longer
// only the tree its parse made.
void Touch(const JsonNode* node) {
  if (Arena* arena = HomeArena(node)) arena->Touch();
}

// Frees what the node holds apart from its children, who have been let go
// of already: texts, lists, blocks (and their references to arenas).
void FreeStorage(JsonNode* node) noexcept {
  switch (FormOf(node)) {
    case kFormText: FreeText(node->value.text); break;
    case kFormInline: {
      Arena* arena = node->kind == JsonKind::Array ? node->value.items->arena : node->value.members->arena;
      if (arena) arena->Release();
      break;
    }
    case kFormLinked:
      if (node->kind == JsonKind::Array) {
        ListFree(node->value.list);
      } else if (node->kind == JsonKind::Object) {
        TableFree(node->value.table);
      }
      break;
    default: break;
  }
  node->value.i = 0;
  SetForm(node, kFormEmpty);
}

// The node's own memory: a parsed node's is its arena's, which a node that
// lives on free keeps a reference to.
void FreeNodeMemory(JsonNode* node) noexcept {
  if (node->form & kInArena) {
    if (IsKept(node)) KeptArena(node)->Release();
  } else {
    delete reinterpret_cast<Member*>(node);
  }
}

// Where the walk of a release (ReleaseChildren) is in a dying container:
// the index of its next child, kept in its count (which is 0, and nobody
// holds it), below zero so that no reference can be taken to it meanwhile.
void SetWalkNext(JsonNode* node, std::uint32_t next) noexcept {
  node->refCount.store(-1 - static_cast<std::int32_t>(next), std::memory_order_relaxed);
}
std::uint32_t WalkNext(const JsonNode* node) noexcept {
  return static_cast<std::uint32_t>(-1 - node->refCount.load(std::memory_order_relaxed));
}

// Takes the last reference of a node that only its container holds (a count
// of 1 becomes 0, after which NodeTryAddRef refuses it): whether it did. A
// false answer means another holder has it, or took it meanwhile.
bool ClaimUnshared(JsonNode* node) noexcept {
  std::int32_t expected = 1;
  return node->refCount.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

// A child of a dying or emptied container loses the container's reference.
// A child that another document still holds lives on, free; any other dies:
// at once when it has no children, or it is returned (true) for the walk to
// visit its children first.
bool LetGo(JsonNode* child, JsonNode* container) noexcept {
  // A count of 1 is the container's own reference, yet a document that
  // shares a node further down can still reach a container child through
  // Parent and take a reference (NodeTryAddRef) meanwhile: the walk claims
  // the child (1 to 0) before it takes it as unreachable.
  if (!ClaimUnshared(child)) {
    // Free before the count drops, so that whoever drops the last reference
    // finds a free node.
    NodeForgetContainer(child);
    if (child->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    // Its other holders let go of it meanwhile: it dies here after all, as
    // the container's child (whose arena the container still keeps alive).
    if (IsKept(child)) {
      Arena* arena = KeptArena(child);
      child->parent = container;
      arena->Release();
    }
  }
  if (IsContainer(child) && ChildCount(child) > 0) return true;
  FreeStorage(child);
  FreeNodeMemory(child);
  return false;
}

// Lets go of every child of top, and of the children of those that die in
// turn: depth first, without recursion and without memory of its own (a
// dying container keeps the walk's place in its count, and the walk goes
// back up through parent). Dying descendants are freed; top keeps its
// storage, which still names the children it had.
void ReleaseChildren(JsonNode* top) noexcept {
  JsonNode* node = top;
  std::uint32_t next = 0;
  std::uint32_t topNext = 0;
  for (;;) {
    if (next == 0) {
      if (Arena* arena = WholeArenaOf(node)) {
        // The parse's whole tree, untouched: it goes with its arena.
        arena->FreeWhole();
        if (node->kind == JsonKind::Array) {
          node->value.items = NoItems();
        } else {
          node->value.members = NoMembers();
        }
      }
    }
    const ChildView children = ChildrenOf(node);
    JsonNode* down = nullptr;
    while (next < children.size()) {
      JsonNode* child = children[next++];
      if (LetGo(child, node)) {
        down = child;
        break;
      }
    }
    if (down) {
      if (node == top) {
        topNext = next;
      } else {
        SetWalkNext(node, next);
      }
      down->parent = node;
      node = down;
      next = 0;
      continue;
    }
    if (node == top) return;
    JsonNode* up = node->parent;
    FreeStorage(node);
    FreeNodeMemory(node);
    node = up;
    next = node == top ? topNext : WalkNext(node);
  }
}

// Frees a node whose count is 0 and that belongs to no container, with its
// whole subtree.
void FreeTree(JsonNode* root) noexcept {
  ReleaseChildren(root);
  FreeStorage(root);
  FreeNodeMemory(root);
}

Mutex gContainerLinks;

}  // namespace

ContainerLinkLock::ContainerLinkLock() { gContainerLinks.lock(); }
ContainerLinkLock::~ContainerLinkLock() { gContainerLinks.unlock(); }

namespace {

template <typename Chars>
std::u16string Widen(Chars chars) {
  return std::u16string(chars.begin(), chars.end());
}

}  // namespace

std::u16string FormatDouble(double x) {
  PackedNumber::Spelling spelling;
  const std::string_view ascii = SpellDouble(x, spelling);
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string FormatInteger(std::int64_t n) {
  PackedNumber::Spelling spelling;
  const std::string_view ascii = SpellInteger(n, spelling);
  return std::u16string(ascii.begin(), ascii.end());
}

std::int64_t TruncateToInt64(double value) {
  // An x87 unit hands a result on in its register with more digits than a
  // double keeps (9007199254740993.0 read as itself, not as 2^53): stored,
  // it is the double that every other reader of the number sees.
  const volatile double stored = value;
  const double x = stored;
  // -2^63 is representable; 2^63 is the first value above the range.
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (!(x >= -9223372036854775808.0)) return std::numeric_limits<std::int64_t>::min();  // NaN too
  return static_cast<std::int64_t>(x);
}

namespace {

// A new container node holding payload, which is freed with free when the
// node cannot be made.
template <typename Payload>
JsonNode* NewContainer(JsonKind kind, Payload* payload, void (*free)(Payload*)) {
  JsonNode* node;
  try {
    node = NewNode(kind, kFormLinked);
  } catch (...) {
    free(payload);
    throw;
  }
  if constexpr (std::is_same_v<Payload, MemberTable>) {
    node->value.table = payload;
  } else {
    node->value.list = payload;
  }
  return node;
}

}  // namespace

JsonNode* NodeCreateObject() { return NewContainer(JsonKind::Object, TableMake(), TableFree); }
JsonNode* NodeCreateArray() { return NewContainer(JsonKind::Array, ListMake(), ListFree); }

JsonNode* NodeCreateNull() { return NewNode(JsonKind::Null, kFormConstant); }

JsonNode* NodeCreateBoolean(bool b) {
  JsonNode* node = NewNode(JsonKind::Boolean, kFormConstant);
  node->value.b = b ? 1 : 0;
  return node;
}

JsonNode* NodeCreateString(TextView text) {
  TextBlock* copy = HeapCopy(text);
  JsonNode* node;
  try {
    node = NewNode(JsonKind::String, copy ? kFormText : kFormEmpty);
  } catch (...) {
    FreeText(copy);
    throw;
  }
  node->value.text = copy;
  return node;
}

JsonNode* NodeCreateDouble(double x) {
  JsonNode* node = NewNode(JsonKind::Double, kFormDoubleValue);
  node->value.d = x;
  return node;
}

JsonNode* NodeCreateInteger(std::int64_t n) {
  JsonNode* node = NewNode(JsonKind::Integer, kFormIntValue);
  node->value.i = n;
  return node;
}

JsonNode* NodeCreateRaw(TextView text) {
  JsonNode* node = NodeCreateString(text);
  node->kind = JsonKind::Raw;
  return node;
}

bool NodeSetNull(JsonNode* node) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Null;
  SetForm(node, kFormConstant);
  return true;
}

bool NodeSetDouble(JsonNode* node, double x) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Double;
  SetForm(node, kFormDoubleValue);
  node->value.d = x;
  return true;
}

bool NodeSetInteger(JsonNode* node, std::int64_t n) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Integer;
  SetForm(node, kFormIntValue);
  node->value.i = n;
  return true;
}

bool NodeSetBoolean(JsonNode* node, bool b) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Boolean;
  SetForm(node, kFormConstant);
  node->value.b = b ? 1 : 0;
  return true;
}

namespace {

bool SetText(JsonNode* node, JsonKind kind, TextView text) {
  if (!node) return false;
  // The text may live inside this very tree (even this node); copy it first.
  TextBlock* copy = HeapCopy(text);
  try {
    NodeClearContent(node);
  } catch (...) {
    FreeText(copy);
    throw;
  }
  node->kind = kind;
  SetForm(node, copy ? kFormText : kFormEmpty);
  node->value.text = copy;
  return true;
}

}  // namespace

bool NodeSetString(JsonNode* node, TextView text) { return SetText(node, JsonKind::String, text); }
bool NodeSetRaw(JsonNode* node, TextView text) { return SetText(node, JsonKind::Raw, text); }

namespace {

// The literal of a number node that keeps it, in ASCII (as every number
// literal is); none for a number made from its value.
std::string_view KeptLiteral(const JsonNode* node, PackedNumber::Spelling& spelling) {
  if (FormOf(node) == kFormPacked) return PackedNumber{node->value.digits, node->shape}.Spell(spelling);
  if (FormOf(node) == kFormText) return TextView(node->value.text).narrow();
  return {};
}

// Whether a number of that kind made from the value that literal reads as
// would denote another number (see NodeSetNumber).
bool ValueChangesNumber(JsonKind kind, std::string_view literal) {
  PackedNumber::Spelling spelling;
  if (kind == JsonKind::Integer) return DenotesOtherNumber(literal, SpellInteger(ParseInteger(literal), spelling));
  const double value = ParseDouble(literal);
  return !std::isfinite(value) || DenotesOtherNumber(literal, SpellDouble(value, spelling));
}

}  // namespace

bool NodeSetNumber(JsonNode* node, JsonKind kind, TextView literal) {
  if (!node) return false;
  // A literal in UTF-16 is ASCII when it is a number's at all.
  std::string ascii;
  std::string_view chars = literal.narrow();
  if (literal.wide()) {
    if (!IsAscii(literal.units()))
      return kind == JsonKind::Integer ? NodeSetInteger(node, ParseInteger(literal.units()))
                                       : NodeSetDouble(node, ParseDouble(literal.units()));
    ascii.resize(literal.size());
    NarrowAsciiUnits(literal.units().data(), literal.size(), ascii.data());
    chars = ascii;
  }
  if (ValueChangesNumber(kind, chars)) {
    NodeSetRaw(node, chars);
    node->kind = kind;
    return true;
  }
  return kind == JsonKind::Integer ? NodeSetInteger(node, ParseInteger(chars))
                                   : NodeSetDouble(node, ParseDouble(chars));
}

JsonNode* NodeCopyNumber(const JsonNode* node) {
  PackedNumber::Spelling spelling;
  const std::string_view literal = KeptLiteral(node, spelling);
  if (!literal.empty() && ValueChangesNumber(node->kind, literal)) {
    JsonNode* copy = NewNode(node->kind, FormOf(node));
    if (FormOf(node) == kFormPacked) {
      copy->value.digits = node->value.digits;
      copy->shape = node->shape;
    } else {
      try {
        copy->value.text = MakeText(literal);
      } catch (...) {
        delete reinterpret_cast<Member*>(copy);
        throw;
      }
    }
    return copy;
  }
  return node->kind == JsonKind::Integer ? NodeCreateInteger(NodeInteger(node)) : NodeCreateDouble(NodeDouble(node));
}

bool NodeMakeObject(JsonNode* node) {
  if (!node) return false;
  if (node->kind != JsonKind::Object) {
    MemberTable* table = TableMake();
    try {
      NodeClearContent(node);
    } catch (...) {
      TableFree(table);
      throw;
    }
    node->value.table = table;
    node->kind = JsonKind::Object;
    SetForm(node, kFormLinked);
  }
  return true;
}

bool NodeMakeArray(JsonNode* node) {
  if (!node) return false;
  if (node->kind != JsonKind::Array) {
    NodeList* list = ListMake();
    try {
      NodeClearContent(node);
    } catch (...) {
      ListFree(list);
      throw;
    }
    node->value.list = list;
    node->kind = JsonKind::Array;
    SetForm(node, kFormLinked);
  }
  return true;
}

std::int32_t NodeAddRef(JsonNode* node) {
  if (!node) return 0;
  // The first document to share a parsed node stops its arena from going
  // whole. Once a node is shared that has been done, and a copy reads its
  // count only: its container may be going on another thread meanwhile.
  if (node->refCount.load(std::memory_order_acquire) == 1) Touch(node);
  return node->refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool NodeTryAddRef(JsonNode* node) {
  if (!node) return false;
  std::int32_t count = node->refCount.load(std::memory_order_acquire);
  while (count > 0) {
    if (node->refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) {
      // Only once the reference is taken: until then a release walk may
      // claim the node and rewrite its links (LetGo), which Touch reads.
      if (count == 1) Touch(node);
      return true;
    }
  }
  return false;
}

std::int32_t NodeRelease(JsonNode* node) {
  if (!node) return 0;
  const std::int32_t left = node->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return left;
  // A node whose last reference goes is free already: its container's
  // reference was among them.
  FreeTree(node);
  return 0;
}

void NodeClearContent(JsonNode* node) {
  if (!node) return;
  Touch(node);
  ReleaseChildren(node);
  FreeStorage(node);
}

void NodeReset(JsonNode* node) {
  if (!node) return;
  Touch(node);
  ReleaseChildren(node);
  if (node->kind == JsonKind::Array && FormOf(node) == kFormInline) {
    if (Arena* arena = node->value.items->arena) arena->Release();
    node->value.items = NoItems();
  } else if (node->kind == JsonKind::Object && FormOf(node) == kFormInline) {
    if (Arena* arena = node->value.members->arena) arena->Release();
    node->value.members = NoMembers();
  } else if (node->kind == JsonKind::Array && FormOf(node) == kFormLinked) {
    if (NodeList* list = node->value.list) {
      for (std::int32_t i = 0; i < list->count; ++i) list->items[i] = nullptr;
      list->count = 0;
      if (list->anchor) list->anchor->Release();
      list->anchor = nullptr;
    }
  } else if (node->kind == JsonKind::Object && FormOf(node) == kFormLinked) {
    if (MemberTable* table = node->value.table) TableEmpty(table);
  } else {
    FreeStorage(node);
    // A number keeps its kind with the value 0 (and "0" as its literal).
    if (node->kind == JsonKind::Integer) {
      SetForm(node, kFormIntValue);
    } else if (node->kind == JsonKind::Double) {
      SetForm(node, kFormDoubleValue);
    }
  }
}

void NodeForgetContainer(JsonNode* node) {
  if (!node || IsKept(node)) return;
  const ContainerLinkLock lock;
  Touch(node);
  if (node->form & kInArena) {
    // Its memory is its container's arena: it keeps that alive from now on.
    if (Arena* arena = node->parent ? ChildArena(node->parent) : nullptr) {
      arena->Retain();
      SetKept(node, arena);
      return;
    }
  }
  node->parent = nullptr;
}

void NodeDropFromContainer(JsonNode* node) {
  if (ClaimUnshared(node)) {
    // Only the container held it: it dies (a parsed node's memory stays
    // with its arena, which the container still keeps).
    node->parent = nullptr;
    FreeTree(node);
    return;
  }
  NodeForgetContainer(node);
  NodeRelease(node);
}

bool NodeHasLiteral(const JsonNode* node) {
  if (!node || node->kind == JsonKind::String || IsContainer(node)) return false;
  return FormOf(node) != kFormEmpty;
}

std::u16string NodeLiteral(const JsonNode* node) {
  if (!NodeHasLiteral(node)) return {};
  switch (FormOf(node)) {
    case kFormConstant:
      if (node->kind == JsonKind::Null) return u"null";
      return node->value.b ? u"true" : u"false";
    case kFormIntValue: return FormatInteger(node->value.i);
    case kFormDoubleValue: return FormatDouble(node->value.d);
    case kFormPacked: {
      PackedNumber::Spelling spelling;
      return Widen(PackedNumber{node->value.digits, node->shape}.Spell(spelling));
    }
    case kFormText: return TextView(node->value.text).str();
    default: return {};
  }
}

namespace {

// The number of a Double or Integer node that keeps its literal: read from
// it by the rules of a parse.
template <typename Read>
auto ReadLiteral(const JsonNode* node, Read read) {
  if (FormOf(node) == kFormPacked) {
    PackedNumber::Spelling spelling;
    return read(PackedNumber{node->value.digits, node->shape}.Spell(spelling));
  }
  const TextView text(node->value.text);
  return text.wide() ? read(text.units()) : read(text.narrow());
}

}  // namespace

double NodeDouble(const JsonNode* node) {
  if (!node) return 0;
  if (node->kind == JsonKind::Double) {
    switch (FormOf(node)) {
      case kFormDoubleValue: return node->value.d;
      case kFormPacked:
      case kFormText: return ReadLiteral(node, [](auto token) { return ParseDouble(token); });
      default: return 0;
    }
  }
  if (node->kind == JsonKind::Integer) {
    // One beyond the 64-bit range reads as a double from its digits, which
    // keeps its magnitude (up to infinity) and sign.
    if ((FormOf(node) == kFormPacked || FormOf(node) == kFormText) &&
        ReadLiteral(node, [](auto token) { return IsBeyondInt64(token); })) {
      return ReadLiteral(node, [](auto token) { return ParseDouble(token); });
    }
    return static_cast<double>(NodeInteger(node));
  }
  return 0;
}

std::int64_t NodeInteger(const JsonNode* node) {
  if (!node) return 0;
  if (node->kind == JsonKind::Integer) {
    switch (FormOf(node)) {
      case kFormIntValue: return node->value.i;
      case kFormPacked:
      case kFormText: return ReadLiteral(node, [](auto token) { return ParseInteger(token); });
      default: return 0;
    }
  }
  if (node->kind == JsonKind::Double) return TruncateToInt64(NodeDouble(node));
  return 0;
}

TextView NodeString(const JsonNode* node) {
  if (!node || node->kind != JsonKind::String || FormOf(node) != kFormText) return {};
  return TextView(node->value.text);
}

}  // namespace tovrel::detail
