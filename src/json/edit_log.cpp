/*
 * Records each put or append so that a log destroyed without Keep can undo them. Put and Append do
 * all that can fail, the log entry included, before they change the container's children, so a
 * throw adds nothing to undo. Replaced members are held by the log until its destructor.
 */
#include "json/edit_log.h"

#include <memory>

#include "json/containers.h"
#include "json/member_table.h"
#include "json/node_list.h"

namespace tovrel::detail {

EditLog::~EditLog() {
  if (kept_) {
    // The call is over: what it replaced goes.
    for (const Entry& e : entries_) {
      if (e.replaced) NodeDropFromContainer(e.replaced);
    }
    return;
  }
  // Newest first: if one call appends a member and then replaces it, the first node must be back
  // in its slot before the append is undone by dropping the last child.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->replaced) {
      // The swap hands back the node that was put in, which is released here.
      NodeDropFromContainer(TableSwapAt(it->container->value.table, it->position, it->replaced));
    } else {
      DropLastChildren(it->container, 1);
    }
  }
}

bool EditLog::Put(JsonNode* object, TextView name, OwnedNode& child) {
  MemberTable* table = LinkedMembers(object);
  if (!table) return false;
  const std::int32_t p = TableFind(table, name);
  if (p >= 0) {
    entries_.push_back(Entry{object, p, table->order.items[p]});
    JsonNode* put = child.release();
    TableSwapAt(table, p, put);
    AttachTo(put, object, table->keys[p]);
    return true;
  }
  std::unique_ptr<TextBlock, void (*)(TextBlock*)> key(MakeText(name), FreeText);
  TableReserve(table, 1);
  entries_.push_back(Entry{object, -1, nullptr});
  JsonNode* put = child.release();
  TableAppend(table, key.get(), put);
  AttachTo(put, object, key.release());
  return true;
}

bool EditLog::Append(JsonNode* array, OwnedNode& child) {
  NodeList* list = LinkedItems(array);
  if (!list) return false;
  ListReserve(list, 1);
  entries_.push_back(Entry{array, -1, nullptr});
  JsonNode* item = child.release();
  ListAppend(list, item);  // room was made: cannot fail
  AttachTo(item, array);
  return true;
}

}  // namespace tovrel::detail
