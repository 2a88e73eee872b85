#include "json/merge.h"

#include <vector>

#include "json/containers.h"
#include "json/deep_copy.h"
#include "json/node.h"

namespace tovrel::detail {
namespace {

bool IsObject(const JsonNode* node) { return node->kind == JsonKind::Object && HasChildList(node); }

// Puts value in target's place in its object; false (value released) when
// target is no object member.
bool ReplaceMember(JsonNode* target, JsonNode* value) {
  JsonNode* container = ContainerOf(target);
  if (!container || container->kind != JsonKind::Object) {
    NodeRelease(value);
    return false;
  }
  const std::u16string name = MemberNameOf(target).str();
  return ObjectPut(container, name, value);
}

struct Frame {
  JsonNode* target;
  ChildView source;  // the source's members: read, never changed
  std::size_t next;
  bool result;
};

}  // namespace

bool MergeNodes(JsonNode* target, JsonNode* source, bool addMissing) {
  if (!target || !source) {
    NodeRelease(source);
    return false;
  }
  // Nested steps merge copies of the source's members; a copy of a subtree
  // that is then merged member by member is never needed as a whole, so each
  // level reads the source in place and copies only what it puts into the
  // target. The outermost source is put in as it is.
  if (!IsObject(target) || !IsObject(source)) return ReplaceMember(target, source);
  std::vector<Frame> stack{Frame{target, ChildrenOf(source), 0, false}};
  bool ok = true;
  try {
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const ChildView& members = frame.source;
      if (frame.next >= members.size()) {
        const bool result = frame.result;
        stack.pop_back();
        if (!result) {
          ok = false;
          break;
        }
        if (!stack.empty()) stack.back().result = true;
        continue;
      }
      const std::size_t k = frame.next++;
      const JsonNode* m = members[k];
      const TextView name = members.key(k);
      JsonNode* t = FindMember(frame.target, name);
      if (t) {
        if (IsObject(t) && IsObject(m)) {
          stack.push_back(Frame{t, ChildrenOf(m), 0, false});
          continue;
        }
        JsonNode* copy = DeepCopy(m);
        if (!copy || !ReplaceMember(t, copy)) {
          ok = false;
          break;
        }
        frame.result = true;
      } else if (addMissing) {
        JsonNode* copy = DeepCopy(m);
        if (!copy) {
          ok = false;
          break;
        }
        if (!ObjectPut(frame.target, name, copy)) {
          NodeRelease(copy);
          ok = false;
          break;
        }
        frame.result = true;
      }
    }
  } catch (...) {
    ok = false;
  }
  NodeRelease(source);
  return ok;
}

}  // namespace tovrel::detail
