/*
 * Copies a tree depth first with a stack of its own in place of recursion. CopyShallow makes each
 * node without children; the loop attaches it to its parent's copy and only then pushes a frame
 * for its children, so order and names follow the source. A frame holds the source container, its
 * copy and the next child to take.
 */
#include "json/deep_copy.h"

#include <vector>

#include "json/containers.h"
#include "json/node.h"

namespace tovrel::detail {
namespace {

JsonNode* CopyShallow(const JsonNode* node) {
  switch (node->kind) {
    case JsonKind::Null: return NodeCreateNull();
    case JsonKind::Double: return NodeCreateDouble(NodeDouble(node));
    case JsonKind::Integer: return NodeCreateInteger(NodeInteger(node));
    case JsonKind::Boolean: return NodeCreateBoolean(node->value.b != 0);
    case JsonKind::String: return NodeCreateString(NodeString(node));
    case JsonKind::Raw: return NodeCreateRaw(FormOf(node) == kFormText ? TextView(node->value.text) : TextView());
    case JsonKind::Array: return NodeCreateArray();
    case JsonKind::Object: return NodeCreateObject();
  }
  return nullptr;
}

struct Frame {
  const JsonNode* source;
  JsonNode* copy;
  ChildView children;  // of source, which the copy does not change
  std::size_t next;
};

}  // namespace

JsonNode* DeepCopy(const JsonNode* node) {
  if (!node) return nullptr;
  JsonNode* root = CopyShallow(node);
  if (!root) return nullptr;
  std::vector<Frame> stack;
  // A container without a child list gets no frame and is copied as an empty one.
  if (IsContainer(node) && HasChildList(node)) stack.push_back(Frame{node, root, ChildrenOf(node), 0});
  try {
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.children.size()) {
        stack.pop_back();
        continue;
      }
      // Advanced before the push below, which may move the frames and leave this reference
      // dangling; the parent later resumes at the following child.
      const std::size_t k = frame.next++;
      const JsonNode* child = frame.children[k];
      JsonNode* copy = CopyShallow(child);
      if (!copy) continue;  // left out
      JsonNode* parent = frame.copy;
      const bool attached = frame.source->kind == JsonKind::Array ? ArrayAppend(parent, copy)
                                                                  : ObjectPut(parent, frame.children.key(k), copy);
      if (!attached) {
        // A refused copy has no owner but this loop, and its children are not visited.
        NodeRelease(copy);
        continue;
      }
      if (IsContainer(child) && HasChildList(child)) stack.push_back(Frame{child, copy, ChildrenOf(child), 0});
    }
  } catch (...) {
    NodeRelease(root);
    throw;
  }
  return root;
}

}  // namespace tovrel::detail
