#include "json/merge.h"

#include <utility>
#include <vector>

#include "json/containers.h"
#include "json/deep_copy.h"
#include "json/edit_log.h"
#include "json/member_table.h"
#include "json/node.h"

namespace tovrel::detail {
namespace {

bool IsObject(const JsonNode* node) { return node->kind == JsonKind::Object && HasChildList(node); }

// Puts value in target's place in its object; false (value released) when
// target is no object member. (Finds target's place by a scan: for the
// outermost target only; the members below are put by name.)
bool ReplaceMember(JsonNode* target, OwnedNode value) {
  JsonNode* container = ContainerOf(target);
  if (!container || container->kind != JsonKind::Object) return false;
  MemberTable* table = LinkedMembers(container);
  const std::int32_t p = table ? ListFind(&table->order, target) : -1;
  if (p < 0) return false;
  JsonNode* put = value.release();
  JsonNode* old = TableSwapAt(table, p, put);
  AttachTo(put, container, table->keys[p]);
  NodeDropFromContainer(old);
  return true;
}

struct Frame {
  JsonNode* target;
  ChildView source;  // the source's members: read, never changed
  std::size_t next;
  bool result;
};

}  // namespace

bool MergeNodes(JsonNode* target, JsonNode* source, bool addMissing) {
  OwnedNode consumed(source);
  if (!target || !source) return false;
  // Nested steps merge copies of the source's members; a copy of a subtree
  // that is then merged member by member is never needed as a whole, so each
  // level reads the source in place and copies only what it puts into the
  // target. The outermost source is put in as it is.
  if (!IsObject(target) || !IsObject(source)) return ReplaceMember(target, std::move(consumed));
  // Each member merged changes the target as it goes; when memory runs out
  // the log takes every change back (the merge throws).
  EditLog log;
  std::vector<Frame> stack{Frame{target, ChildrenOf(source), 0, false}};
  const bool ok = [&] {
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const ChildView& members = frame.source;
      if (frame.next >= members.size()) {
        const bool result = frame.result;
        stack.pop_back();
        if (!result) return false;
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
        // t is frame.target's member of that name: the put replaces it in
        // its place, found through the index.
        OwnedNode copy(DeepCopy(m));
        if (!copy || !log.Put(frame.target, name, copy)) return false;
        frame.result = true;
      } else if (addMissing) {
        OwnedNode copy(DeepCopy(m));
        if (!copy || !log.Put(frame.target, name, copy)) return false;
        frame.result = true;
      }
    }
    return true;
  }();
  log.Keep();  // what was merged before a failure stays
  return ok;
}

}  // namespace tovrel::detail
