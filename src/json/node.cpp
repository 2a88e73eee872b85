#include "json/node.h"

#include <charconv>
#include <limits>
#include <new>
#include <vector>

#include "json/tokens.h"

namespace tovrel::detail {
namespace {

std::u16string_view UpToZero(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0) return text.substr(0, i);
  }
  return text;
}

void SetLiteral(JsonNode* node, std::u16string_view literal, Arena* arena = nullptr) {
  node->text.Assign(literal, arena);
  node->hasLiteral = true;
}

// The literals null, true and false, which every such node shares.
void SetConstantLiteral(JsonNode* node, std::u16string_view literal) {
  node->text.AssignConstant(literal);
  node->hasLiteral = true;
}

std::span<JsonNode* const> Children(const JsonNode* node) {
  if (node->kind == JsonKind::Array && node->value.list) return node->value.list->span();
  if (node->kind == JsonKind::Object && node->value.table) return node->value.table->order.span();
  return {};
}

// Hands every child of a dying or emptied container back: each loses its tie
// to the container and the container's reference; children that fall to zero
// go onto `dead` to be freed by the caller's loop (no recursion).
class ArenaReleases;
void DestroyNode(JsonNode* node, ArenaReleases& releases);

void ReleaseChildren(JsonNode* node, std::vector<JsonNode*>& dead, ArenaReleases& releases) {
  for (JsonNode* child : Children(node)) {
    // A count of 1 is the container's own reference: nobody else can reach
    // the child, so no other thread changes the count meanwhile.
    if (child->refCount.load(std::memory_order_acquire) == 1 ||
        child->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      if (child->kind == JsonKind::Array || child->kind == JsonKind::Object) {
        dead.push_back(child);  // its own children are handled by the caller's loop
      } else {
        DestroyNode(child, releases);
      }
    } else {
      NodeForgetContainer(child);  // it lives on in another document, free
    }
  }
}

void FreePayload(JsonNode* node) {
  if (node->kind == JsonKind::Array) {
    ListFree(node->value.list);
  } else if (node->kind == JsonKind::Object) {
    TableFree(node->value.table);
  }
  node->value.i = 0;
  node->text.Clear();
  node->hasLiteral = false;
}

// Releases of nodes in one arena, counted and handed over in one step.
class ArenaReleases {
 public:
  ~ArenaReleases() { Flush(); }
  void Add(Arena* arena) {
    if (arena != arena_) {
      Flush();
      arena_ = arena;
    }
    ++count_;
  }
  void Flush() {
    if (arena_ && count_) arena_->Release(count_);
    count_ = 0;
  }

 private:
  Arena* arena_ = nullptr;
  std::int32_t count_ = 0;
};

// True when nothing of the node's own is on the heap: its texts and its
// container's structures (not its children) are in its arena, or absent.
bool OnlyInArena(const JsonNode* node) {
  if (!node->arena || node->text.onHeap() || node->key.onHeap()) return false;
  if (node->kind == JsonKind::Array) {
    const NodeList* list = node->value.list;
    return !list || (!list->selfOnHeap && (!list->items || !list->itemsOnHeap));
  }
  if (node->kind == JsonKind::Object) {
    const MemberTable* table = node->value.table;
    return !table || (!table->selfOnHeap && (!table->buckets || !table->bucketsOnHeap) &&
                      (!table->order.items || !table->order.itemsOnHeap));
  }
  return true;
}

void DestroyNode(JsonNode* node, ArenaReleases& releases) {
  if (OnlyInArena(node)) {
    releases.Add(node->arena);  // nothing to free piece by piece: its memory goes with the arena
    return;
  }
  FreePayload(node);
  node->key.Clear();
  Arena* arena = node->arena;
  if (arena) {
    node->~JsonNode();
    releases.Add(arena);
  } else {
    delete node;
  }
}

// Frees nodes whose count is 0 and that belong to no container, with their
// whole subtrees, iteratively.
void FreeDead(std::vector<JsonNode*>& dead) {
  ArenaReleases releases;
  while (!dead.empty()) {
    JsonNode* node = dead.back();
    dead.pop_back();
    ReleaseChildren(node, dead, releases);
    DestroyNode(node, releases);
  }
}

JsonNode* NewNode(JsonKind kind, Arena* arena) {
  JsonNode* node;
  if (arena) {
    node = new (arena->Allocate(sizeof(JsonNode))) JsonNode;
    node->arena = arena;
    arena->CountNode();
  } else {
    node = new JsonNode;
  }
  node->kind = kind;
  return node;
}

}  // namespace

std::u16string FormatDouble(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  return std::u16string(buf, r.ptr);
}

std::u16string FormatInteger(std::int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::u16string(buf, r.ptr);
}

std::int64_t TruncateToInt64(double x) {
  // -2^63 is representable; 2^63 is the first value above the range.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

JsonNode* NodeCreateObject(Arena* arena) {
  JsonNode* node = NewNode(JsonKind::Object, arena);
  node->value.table = TableMake(kTableBuckets, kTableLoadFactor, arena);
  return node;
}

JsonNode* NodeCreateArray(Arena* arena, std::int32_t capacity) {
  JsonNode* node = NewNode(JsonKind::Array, arena);
  node->value.list = ListMake(capacity, arena);
  return node;
}

JsonNode* NodeCreateNull(Arena* arena) {
  JsonNode* node = NewNode(JsonKind::Null, arena);
  SetConstantLiteral(node, u"null");
  return node;
}

JsonNode* NodeCreateBoolean(bool b, Arena* arena) {
  JsonNode* node = NewNode(JsonKind::Boolean, arena);
  node->value.b = b ? 1 : 0;
  SetConstantLiteral(node, b ? u"true" : u"false");
  return node;
}

JsonNode* NodeCreateString(std::u16string_view text, Arena* arena) {
  JsonNode* node = NewNode(JsonKind::String, arena);
  node->text.Assign(UpToZero(text), arena);
  return node;
}

JsonNode* NodeCreateDouble(double x) {
  JsonNode* node = NewNode(JsonKind::Double, nullptr);
  node->value.d = x;
  SetLiteral(node, FormatDouble(x));
  return node;
}

JsonNode* NodeCreateInteger(std::int64_t n) {
  JsonNode* node = NewNode(JsonKind::Integer, nullptr);
  node->value.i = n;
  SetLiteral(node, FormatInteger(n));
  return node;
}

JsonNode* NodeCreateRaw(std::u16string_view text, Arena* arena) {
  JsonNode* node = NewNode(JsonKind::Raw, arena);
  SetLiteral(node, UpToZero(text), arena);
  return node;
}

JsonNode* NodeCreateNumberToken(JsonKind kind, std::u16string_view token, double d, std::int64_t i, Arena* arena,
                                const PlainNumber* plain) {
  JsonNode* node = NewNode(kind, arena);
  if (kind == JsonKind::Double) {
    node->value.d = d;
  } else {
    node->value.i = i;
  }
  if (!plain || !node->text.AssignDecimal(plain->sign, plain->allDigits, plain->intDigits, plain->places)) {
    node->text.Assign(token, arena);
  }
  node->hasLiteral = true;
  return node;
}

bool NodeSetNull(JsonNode* node) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Null;
  SetConstantLiteral(node, u"null");
  return true;
}

bool NodeSetDouble(JsonNode* node, double x) {
  if (!node) return false;
  const std::u16string literal = FormatDouble(x);
  NodeClearContent(node);
  node->kind = JsonKind::Double;
  node->value.d = x;
  SetLiteral(node, literal);
  return true;
}

bool NodeSetInteger(JsonNode* node, std::int64_t n) {
  if (!node) return false;
  const std::u16string literal = FormatInteger(n);
  NodeClearContent(node);
  node->kind = JsonKind::Integer;
  node->value.i = n;
  SetLiteral(node, literal);
  return true;
}

bool NodeSetBoolean(JsonNode* node, bool b) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Boolean;
  node->value.b = b ? 1 : 0;
  SetConstantLiteral(node, b ? u"true" : u"false");
  return true;
}

bool NodeSetString(JsonNode* node, std::u16string_view text) {
  if (!node) return false;
  // The text may live inside this very tree (even this node); copy it first.
  const std::u16string copy(UpToZero(text));
  NodeClearContent(node);
  node->kind = JsonKind::String;
  node->text.Assign(copy);
  return true;
}

bool NodeSetRaw(JsonNode* node, std::u16string_view text) {
  if (!node) return false;
  const std::u16string copy(UpToZero(text));
  NodeClearContent(node);
  node->kind = JsonKind::Raw;
  SetLiteral(node, copy);
  return true;
}

bool NodeMakeObject(JsonNode* node) {
  if (!node) return false;
  if (node->kind != JsonKind::Object) {
    MemberTable* table = TableMake();
    NodeClearContent(node);
    node->value.table = table;
    node->kind = JsonKind::Object;
  }
  return true;
}

bool NodeMakeArray(JsonNode* node) {
  if (!node) return false;
  if (node->kind != JsonKind::Array) {
    NodeList* list = ListMake();
    NodeClearContent(node);
    node->value.list = list;
    node->kind = JsonKind::Array;
  }
  return true;
}

bool ArrayAppend(JsonNode* arrayNode, JsonNode* child) {
  if (!arrayNode || !child) return false;
  NodeMakeArray(arrayNode);
  if (!arrayNode->value.list) return false;
  ListAppend(arrayNode->value.list, child);
  child->parent = arrayNode;
  return true;
}

std::int32_t NodeAddRef(JsonNode* node) {
  return node ? node->refCount.fetch_add(1, std::memory_order_relaxed) + 1 : 0;
}

std::int32_t NodeRelease(JsonNode* node) {
  if (!node) return 0;
  const std::int32_t left = node->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return left;
  NodeDetach(node);
  std::vector<JsonNode*> dead{node};
  FreeDead(dead);
  return 0;
}

void NodeClearContent(JsonNode* node) {
  if (!node) return;
  std::vector<JsonNode*> dead;
  {
    ArenaReleases releases;
    ReleaseChildren(node, dead, releases);
  }
  FreePayload(node);
  FreeDead(dead);
}

void NodeReset(JsonNode* node) {
  if (!node) return;
  std::vector<JsonNode*> dead;
  {
    ArenaReleases releases;
    ReleaseChildren(node, dead, releases);
  }
  if (node->kind == JsonKind::Object && node->value.table) {
    MemberTable* table = node->value.table;
    for (std::int32_t i = 0; i < table->bucketCount; ++i) table->buckets[i] = nullptr;
    table->count = 0;
    table->order.count = 0;
  } else if (node->kind == JsonKind::Array && node->value.list) {
    node->value.list->count = 0;
  } else if (node->kind != JsonKind::Object && node->kind != JsonKind::Array) {
    node->value.i = 0;
  }
  node->text.Clear();
  node->hasLiteral = false;
  FreeDead(dead);
}

void NodeDetach(JsonNode* node) {
  if (!node || !node->parent) return;
  JsonNode* parent = node->parent;
  if (parent->kind == JsonKind::Array) {
    ListRemove(parent->value.list, node);
  } else if (parent->kind == JsonKind::Object) {
    ObjectRemoveNode(parent->value.table, node);
  }
  NodeForgetContainer(node);
}

}  // namespace tovrel::detail
