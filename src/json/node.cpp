#include "json/node.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace tovrel::detail {
namespace {

std::u16string_view UpToZero(std::u16string_view text) {
  const std::size_t zero = text.find(u'\0');
  return zero == std::u16string_view::npos ? text : text.substr(0, zero);
}

void SetLiteral(JsonNode* node, std::u16string_view literal) {
  node->text.assign(literal.data(), literal.size());
  node->hasLiteral = true;
}

// Hands every child of a dying or emptied container back: each loses its tie
// to the container and the container's reference; children that fall to zero
// go onto `dead` to be freed by the caller's loop (no recursion).
void ReleaseChildren(JsonNode* node, std::vector<JsonNode*>& dead) {
  std::vector<JsonNode*>* items = nullptr;
  if (node->kind == JsonKind::Array && node->value.list) items = &node->value.list->items;
  if (node->kind == JsonKind::Object && node->value.table) items = &node->value.table->order.items;
  if (!items) return;
  for (JsonNode* child : *items) {
    NodeForgetContainer(child);
    if (child->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) dead.push_back(child);
  }
}

void FreePayload(JsonNode* node) {
  if (node->kind == JsonKind::Array) {
    ListFree(node->value.list);
  } else if (node->kind == JsonKind::Object) {
    TableFree(node->value.table);
  }
  node->value.i = 0;
  node->text.clear();
  node->hasLiteral = false;
}

// Frees nodes whose count is 0 and that belong to no container, with their
// whole subtrees, iteratively.
void FreeDead(std::vector<JsonNode*>& dead) {
  while (!dead.empty()) {
    JsonNode* node = dead.back();
    dead.pop_back();
    ReleaseChildren(node, dead);
    FreePayload(node);
    delete node;
  }
}

JsonNode* NewNode(JsonKind kind) {
  auto* node = new JsonNode;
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

JsonNode* NodeCreateObject() {
  JsonNode* node = NewNode(JsonKind::Object);
  node->value.table = TableMake();
  return node;
}

JsonNode* NodeCreateArray() {
  JsonNode* node = NewNode(JsonKind::Array);
  node->value.list = ListMake();
  return node;
}

JsonNode* NodeCreateNull() {
  JsonNode* node = NewNode(JsonKind::Null);
  SetLiteral(node, u"null");
  return node;
}

JsonNode* NodeCreateBoolean(bool b) {
  JsonNode* node = NewNode(JsonKind::Boolean);
  node->value.b = b ? 1 : 0;
  SetLiteral(node, b ? u"true" : u"false");
  return node;
}

JsonNode* NodeCreateString(std::u16string_view text) {
  JsonNode* node = NewNode(JsonKind::String);
  text = UpToZero(text);
  node->text.assign(text.data(), text.size());
  return node;
}

JsonNode* NodeCreateDouble(double x) {
  JsonNode* node = NewNode(JsonKind::Double);
  node->value.d = x;
  SetLiteral(node, FormatDouble(x));
  return node;
}

JsonNode* NodeCreateInteger(std::int64_t n) {
  JsonNode* node = NewNode(JsonKind::Integer);
  node->value.i = n;
  SetLiteral(node, FormatInteger(n));
  return node;
}

JsonNode* NodeCreateRaw(std::u16string_view text) {
  JsonNode* node = NewNode(JsonKind::Raw);
  SetLiteral(node, UpToZero(text));
  return node;
}

bool NodeSetNull(JsonNode* node) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Null;
  SetLiteral(node, u"null");
  return true;
}

bool NodeSetDouble(JsonNode* node, double x) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Double;
  node->value.d = x;
  SetLiteral(node, FormatDouble(x));
  return true;
}

bool NodeSetInteger(JsonNode* node, std::int64_t n) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Integer;
  node->value.i = n;
  SetLiteral(node, FormatInteger(n));
  return true;
}

bool NodeSetBoolean(JsonNode* node, bool b) {
  if (!node) return false;
  NodeClearContent(node);
  node->kind = JsonKind::Boolean;
  node->value.b = b ? 1 : 0;
  SetLiteral(node, b ? u"true" : u"false");
  return true;
}

bool NodeSetString(JsonNode* node, std::u16string_view text) {
  if (!node) return false;
  // The text may live inside this very node (its own literal); copy it first.
  std::u16string copy(UpToZero(text));
  NodeClearContent(node);
  node->kind = JsonKind::String;
  node->text = std::move(copy);
  return true;
}

bool NodeSetRaw(JsonNode* node, std::u16string_view text) {
  if (!node) return false;
  std::u16string copy(UpToZero(text));
  NodeClearContent(node);
  node->kind = JsonKind::Raw;
  node->text = std::move(copy);
  node->hasLiteral = true;
  return true;
}

bool NodeMakeObject(JsonNode* node) {
  if (!node) return false;
  if (node->kind != JsonKind::Object) {
    NodeClearContent(node);
    node->value.table = TableMake();
    node->kind = JsonKind::Object;
  }
  return true;
}

bool NodeMakeArray(JsonNode* node) {
  if (!node) return false;
  if (node->kind != JsonKind::Array) {
    NodeClearContent(node);
    node->value.list = ListMake();
    node->kind = JsonKind::Array;
  }
  return true;
}

bool ArrayAppend(JsonNode* arrayNode, JsonNode* child) {
  if (!arrayNode || !child) return false;
  NodeMakeArray(arrayNode);
  if (!arrayNode->value.list) return false;
  child->parent = arrayNode;
  ListAppend(arrayNode->value.list, child);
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
  ReleaseChildren(node, dead);
  FreePayload(node);
  FreeDead(dead);
}

void NodeReset(JsonNode* node) {
  if (!node) return;
  std::vector<JsonNode*> dead;
  ReleaseChildren(node, dead);
  if (node->kind == JsonKind::Object && node->value.table) {
    MemberTable* table = node->value.table;
    std::fill(table->buckets.begin(), table->buckets.end(), nullptr);
    table->count = 0;
    table->order.items.clear();
  } else if (node->kind == JsonKind::Array && node->value.list) {
    node->value.list->items.clear();
  } else if (node->kind != JsonKind::Object && node->kind != JsonKind::Array) {
    node->value.i = 0;
  }
  node->text.clear();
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
