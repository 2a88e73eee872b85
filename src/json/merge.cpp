#include "json/merge.h"

#include <vector>

#include "json/deep_copy.h"
#include "json/node.h"

namespace tovrel::detail {
namespace {

bool IsObject(const JsonNode* node) { return node->kind == JsonKind::Object && node->value.table; }

// Puts value in target's place in its object; false (value released) when
// target is no object member.
bool ReplaceMember(JsonNode* target, JsonNode* value) {
  JsonNode* container = target->parent;
  if (!container || container->kind != JsonKind::Object) {
    NodeRelease(value);
    return false;
  }
  const std::u16string name(target->key.view());
  return ObjectPut(container, name, value);
}

struct Frame {
  JsonNode* target;
  const JsonNode* source;  // read, never changed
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
  std::vector<Frame> stack{Frame{target, source, 0, false}};
  bool ok = true;
  try {
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const std::span<JsonNode* const> members = frame.source->value.table->order.span();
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
      const JsonNode* m = members[frame.next++];
      JsonNode* t = ObjectFind(frame.target->value.table, m->key.view());
      if (t) {
        if (IsObject(t) && IsObject(m)) {
          stack.push_back(Frame{t, m, 0, false});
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
        if (!ObjectPut(frame.target, m->key.view(), copy)) {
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
