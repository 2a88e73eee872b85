/*
 * Copies a tree depth first with a stack of frames, one for each container being copied, so depth
 * costs heap memory and not call stack. CopyShallow makes a node without its children, and
 * DeepCopy attaches the copy of a child to its parent before going down into it.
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
    case JsonKind::Double:
    case JsonKind::Integer: return NodeCopyNumber(node);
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
  OwnedNode root(CopyShallow(node));
  if (!root) return nullptr;
  std::vector<Frame> stack;
  if (IsContainer(node) && HasChildList(node)) stack.push_back(Frame{node, root.get(), ChildrenOf(node), 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.children.size()) {
      stack.pop_back();
      continue;
    }
    // The position is advanced before the push below, which may move the frames and leave this
    // reference dangling.
    const std::size_t k = frame.next++;
    const JsonNode* child = frame.children[k];
    OwnedNode copy(CopyShallow(child));
    if (!copy) continue;  // left out
    JsonNode* parent = frame.copy;
    // If two members of the source share a name, the second copy replaces the first in its place.
    const bool attached = frame.source->kind == JsonKind::Array ? ArrayAppend(parent, copy.get())
                                                                : ObjectPut(parent, frame.children.key(k), copy.get());
    if (!attached) continue;
    // Until it is attached the copy belongs to the guard, which drops it on a throw or a refusal.
    JsonNode* made = copy.release();
    if (IsContainer(child) && HasChildList(child)) stack.push_back(Frame{child, made, ChildrenOf(child), 0});
  }
  return root.release();
}

}  // namespace tovrel::detail
