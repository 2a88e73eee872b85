#include "json/deep_copy.h"

#include <vector>

#include "json/node.h"

namespace tovrel::detail {
namespace {

JsonNode* CopyShallow(const JsonNode* node) {
  switch (node->kind) {
    case JsonKind::Null: return NodeCreateNull();
    case JsonKind::Double: return NodeCreateDouble(node->value.d);
    case JsonKind::Integer: return NodeCreateInteger(node->value.i);
    case JsonKind::Boolean: return NodeCreateBoolean(node->value.b != 0);
    case JsonKind::String: return NodeCreateString(node->text.view());
    case JsonKind::Raw: return NodeCreateRaw(node->hasLiteral ? node->text.view() : std::u16string_view());
    case JsonKind::Array: return NodeCreateArray();
    case JsonKind::Object: return NodeCreateObject();
  }
  return nullptr;
}

const NodeList* ChildrenOf(const JsonNode* node) {
  if (node->kind == JsonKind::Array && node->value.list) return node->value.list;
  if (node->kind == JsonKind::Object && node->value.table) return &node->value.table->order;
  return nullptr;
}

struct Frame {
  const JsonNode* source;
  JsonNode* copy;
  std::size_t next;
};

}  // namespace

JsonNode* DeepCopy(const JsonNode* node) {
  if (!node) return nullptr;
  JsonNode* root = CopyShallow(node);
  if (!root) return nullptr;
  std::vector<Frame> stack;
  if (ChildrenOf(node)) stack.push_back(Frame{node, root, 0});
  try {
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const NodeList& children = *ChildrenOf(frame.source);
      if (frame.next >= static_cast<std::size_t>(children.count)) {
        stack.pop_back();
        continue;
      }
      const JsonNode* child = children.items[frame.next++];
      JsonNode* copy = CopyShallow(child);
      if (!copy) continue;  // left out
      JsonNode* parent = frame.copy;
      const bool attached = frame.source->kind == JsonKind::Array ? ArrayAppend(parent, copy)
                                                                  : ObjectPut(parent, child->key.view(), copy);
      if (!attached) {
        NodeRelease(copy);
        continue;
      }
      if (ChildrenOf(child)) stack.push_back(Frame{child, copy, 0});
    }
  } catch (...) {
    NodeRelease(root);
    throw;
  }
  return root;
}

}  // namespace tovrel::detail
