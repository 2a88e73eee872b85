#include "json/node.h"

#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "json/containers.h"
#include "json/packed_number.h"
#include "json/tokens.h"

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

JsonNode* NewNode(JsonKind kind, NodeForm form) {
  auto* node = new JsonNode;
  node->kind = kind;
  node->form = form;
  return node;
}

// References to arenas that a release drops only once it has finished with
// the memory they keep: the children it still has to visit may live there.
// Consecutive releases of one arena are counted together.
class DeferredReleases {
 public:
  DeferredReleases() = default;
  DeferredReleases(const DeferredReleases&) = delete;
  DeferredReleases& operator=(const DeferredReleases&) = delete;
  ~DeferredReleases() {
    for (const auto& [arena, n] : pending_) arena->Release(n);
    for (Arena* arena : whole_) arena->FreeWhole();
  }
  void AddWhole(Arena* arena) { whole_.push_back(arena); }
  void Add(Arena* arena) {
    if (!arena) return;
    if (!pending_.empty() && pending_.back().first == arena) {
      ++pending_.back().second;
    } else {
      pending_.emplace_back(arena, 1);
    }
  }

 private:
  std::vector<std::pair<Arena*, std::int32_t>> pending_;
  std::vector<Arena*> whole_;
};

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

// Frees what the node holds apart from its children: texts, lists, blocks.
void FreeStorage(JsonNode* node, DeferredReleases& deferred) {
  switch (FormOf(node)) {
    case kFormText: FreeText(node->value.text); break;
    case kFormInline:
      deferred.Add(node->kind == JsonKind::Array ? node->value.items->arena : node->value.members->arena);
      break;
    case kFormLinked:
      if (node->kind == JsonKind::Array && node->value.list) {
        deferred.Add(node->value.list->anchor);
        node->value.list->anchor = nullptr;
        ListFree(node->value.list);
      } else if (node->kind == JsonKind::Object && node->value.table) {
        deferred.Add(node->value.table->order.anchor);
        node->value.table->order.anchor = nullptr;
        TableFree(node->value.table);
      }
      break;
    default: break;
  }
  node->value.i = 0;
  SetForm(node, kFormEmpty);
}

// The node's own memory: a parsed node's is its arena's.
void FreeNodeMemory(JsonNode* node, DeferredReleases& deferred) {
  if (node->form & kInArena) {
    if (node->form & kKept) deferred.Add(node->keeper);
  } else {
    delete node;
  }
}

// A node whose last reference is gone: a container with children waits in
// dead (their children are visited by the caller's loop, not by recursion);
// anything else is freed now.
void Dying(JsonNode* node, std::vector<JsonNode*>& dead, DeferredReleases& deferred) {
  if (IsContainer(node) && ChildCount(node) > 0) {
    dead.push_back(node);
    return;
  }
  FreeStorage(node, deferred);
  FreeNodeMemory(node, deferred);
}

// Hands every child of a dying or emptied container back: each loses the
// container's reference; a child that another document still holds lives
// on, free; the others die.
void ReleaseChildren(JsonNode* node, std::vector<JsonNode*>& dead, DeferredReleases& deferred) {
  if (Arena* arena = WholeArenaOf(node)) {
    // The parse's whole tree, untouched: it goes with its arena.
    deferred.AddWhole(arena);
    if (node->kind == JsonKind::Array) {
      node->value.items = NoItems();
    } else {
      node->value.members = NoMembers();
    }
    return;
  }
  const ChildView children = ChildrenOf(node);
  for (std::size_t i = 0; i < children.size(); ++i) {
    JsonNode* child = children[i];
    // A count of 1 is the container's own reference: nobody else can reach
    // the child, so no other thread changes the count meanwhile.
    if (child->refCount.load(std::memory_order_acquire) == 1) {
      Dying(child, dead, deferred);
      continue;
    }
    // Free before the count drops, so that whoever drops the last reference
    // finds a free node.
    NodeForgetContainer(child);
    if (child->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) Dying(child, dead, deferred);
  }
}

// Frees the dying containers in dead with everything under them,
// iteratively: each one's children die or live on free (ReleaseChildren).
void ReleaseDead(std::vector<JsonNode*>& dead, DeferredReleases& deferred) {
  while (!dead.empty()) {
    JsonNode* node = dead.back();
    dead.pop_back();
    ReleaseChildren(node, dead, deferred);
    FreeStorage(node, deferred);
    FreeNodeMemory(node, deferred);
  }
}

// Frees a node whose count is 0 and that belongs to no container, with its
// whole subtree.
void FreeTree(JsonNode* root) {
  DeferredReleases deferred;
  std::vector<JsonNode*> dead;
  Dying(root, dead, deferred);
  ReleaseDead(dead, deferred);
}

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

std::int64_t TruncateToInt64(double x) {
  // -2^63 is representable; 2^63 is the first value above the range.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::numeric_limits<std::int64_t>::min();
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

bool ArrayAppend(JsonNode* arrayNode, JsonNode* child) {
  if (!arrayNode || !child) return false;
  NodeMakeArray(arrayNode);
  NodeList* list = LinkedItems(arrayNode);
  if (!list) return false;
  ListAppend(list, child);
  child->parent = arrayNode;
  return true;
}

std::int32_t NodeAddRef(JsonNode* node) {
  if (!node) return 0;
  Touch(node);
  return node->refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t NodeRelease(JsonNode* node) {
  if (!node) return 0;
  const std::int32_t left = node->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return left;
  // A node whose last reference goes is free already (its container's
  // reference was among them); take it out all the same, if it is not.
  if (ContainerOf(node)) {
    try {
      NodeDetach(node);
    } catch (...) {
      NodeForgetContainer(node);
    }
  }
  FreeTree(node);
  return 0;
}

void NodeClearContent(JsonNode* node) {
  if (!node) return;
  Touch(node);
  DeferredReleases deferred;
  std::vector<JsonNode*> dead;
  ReleaseChildren(node, dead, deferred);
  FreeStorage(node, deferred);
  ReleaseDead(dead, deferred);
}

void NodeReset(JsonNode* node) {
  if (!node) return;
  Touch(node);
  DeferredReleases deferred;
  std::vector<JsonNode*> dead;
  ReleaseChildren(node, dead, deferred);
  if (node->kind == JsonKind::Array && FormOf(node) == kFormInline) {
    deferred.Add(node->value.items->arena);
    node->value.items = NoItems();
  } else if (node->kind == JsonKind::Object && FormOf(node) == kFormInline) {
    deferred.Add(node->value.members->arena);
    node->value.members = NoMembers();
  } else if (node->kind == JsonKind::Array && FormOf(node) == kFormLinked) {
    if (NodeList* list = node->value.list) {
      for (std::int32_t i = 0; i < list->count; ++i) list->items[i] = nullptr;
      list->count = 0;
      deferred.Add(list->anchor);
      list->anchor = nullptr;
    }
  } else if (node->kind == JsonKind::Object && FormOf(node) == kFormLinked) {
    if (MemberTable* table = node->value.table) {
      deferred.Add(table->order.anchor);
      table->order.anchor = nullptr;
      TableEmpty(table);
    }
  } else {
    FreeStorage(node, deferred);
  }
  ReleaseDead(dead, deferred);
}

void NodeDetach(JsonNode* node) {
  JsonNode* container = node ? ContainerOf(node) : nullptr;
  if (!container) return;
  if (container->kind == JsonKind::Array) {
    ListRemove(LinkedItems(container), node);
  } else if (container->kind == JsonKind::Object) {
    ObjectRemoveNode(LinkedMembers(container), node);
  }
  NodeForgetContainer(node);
}

void NodeForgetContainer(JsonNode* node) {
  if (!node || (node->form & kKept)) return;
  Touch(node);
  if (node->form & kInArena) {
    // Its memory is its container's arena: it keeps that alive from now on.
    if (Arena* arena = node->parent ? ChildArena(node->parent) : nullptr) {
      arena->Retain();
      node->keeper = arena;
      node->form |= kKept;
      return;
    }
  }
  node->parent = nullptr;
}

void NodeDropFromContainer(JsonNode* node) {
  if (node->refCount.load(std::memory_order_acquire) == 1) {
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
  if (node->kind == JsonKind::Integer) return static_cast<double>(NodeInteger(node));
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
