// JsonDocument: tree edits, copying, merging and sorting. What enters this
// document from a source document is always a deep copy.
#include "json/deep_copy.h"
#include "json/document_support.h"
#include "json/json_document.h"
#include "json/merge.h"
#include "json/node.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/sort.h"

namespace tovrel {

using namespace detail;

namespace {

// A node removed from its container: the container's reference is dropped;
// a document that still shares the node keeps it, free.
void DropRemoved(JsonNode* node) {
  NodeForgetContainer(node);
  NodeRelease(node);
}

}  // namespace

void JsonDocument::Detach() {
  GuardedVoid([&] {
    if (!root_ || !root_->parent) return;
    NodeDetach(root_);
    NodeRelease(root_);  // the container's reference; ours keeps the node alive
  });
}

bool JsonDocument::RemoveMemberWide(std::u16string_view path, std::u16string_view name) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Object) return false;
    const std::u16string_view key = WideArg(name);
    JsonNode* member = ObjectFind(node->value.table, key);
    if (!member || !ObjectRemoveByName(node->value.table, key)) return false;
    DropRemoved(member);
    return true;
  });
}
bool JsonDocument::RemoveMember(std::string_view path, std::string_view name) {
  return Guarded(false, [&] {
    const std::u16string key = GbkArg(name);
    return RemoveMemberWide(GbkArg(path), key);
  });
}

bool JsonDocument::RemoveItemWide(std::u16string_view path, int index) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Array) return false;
    JsonNode* item = ListGet(node->value.list, index);
    if (!item) return false;
    ListRemoveAt(node->value.list, index);
    DropRemoved(item);
    return true;
  });
}
bool JsonDocument::RemoveItem(std::string_view path, int index) {
  return Guarded(false, [&] { return RemoveItemWide(GbkArg(path), index); });
}

bool JsonDocument::PutMemberWide(std::u16string_view path, std::u16string_view name, const JsonDocument& source) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    if (!node || !source.root_) return false;
    JsonNode* copy = DeepCopy(source.root_);
    if (!copy) return false;
    if (!ObjectPut(node, WideArg(name), copy)) {
      NodeRelease(copy);
      return false;
    }
    return true;
  });
}
bool JsonDocument::PutMember(std::string_view path, std::string_view name, const JsonDocument& source) {
  return Guarded(false, [&] {
    const std::u16string key = GbkArg(name);
    return PutMemberWide(GbkArg(path), key, source);
  });
}

bool JsonDocument::AppendWide(std::u16string_view path, const JsonDocument& source) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    if (!node || !source.root_) return false;
    JsonNode* copy = DeepCopy(source.root_);
    if (!copy) return false;
    if (!ArrayAppend(node, copy)) {
      NodeRelease(copy);
      return false;
    }
    return true;
  });
}
bool JsonDocument::Append(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] { return AppendWide(GbkArg(path), source); });
}

bool JsonDocument::InsertWide(std::u16string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    if (!node || !source.root_) return false;
    JsonNode* copy = DeepCopy(source.root_);
    if (!copy) return false;
    NodeMakeArray(node);
    if (!node->value.list || ListInsert(node->value.list, index, copy) < 0) {
      NodeRelease(copy);
      return false;
    }
    copy->parent = node;
    return true;
  });
}
bool JsonDocument::Insert(std::string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] { return InsertWide(GbkArg(path), index, source); });
}

bool JsonDocument::SetItemWide(std::u16string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    if (!node || !source.root_) return false;
    JsonNode* copy = DeepCopy(source.root_);
    if (!copy) return false;
    NodeMakeArray(node);
    NodeList* list = node->value.list;
    if (!list || index < 0) {
      NodeRelease(copy);
      return false;
    }
    if (index < list->count) {
      JsonNode* old = ListGet(list, index);
      ListRemoveAt(list, index);
      DropRemoved(old);
      ListInsert(list, index, copy);
      copy->parent = node;
      return true;
    }
    while (list->count < index) {
      if (!ArrayAppend(node, NodeCreateNull())) {
        NodeRelease(copy);
        return false;
      }
    }
    return ArrayAppend(node, copy);
  });
}
bool JsonDocument::SetItem(std::string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] { return SetItemWide(GbkArg(path), index, source); });
}

JsonDocument JsonDocument::CopyWide(std::u16string_view path) {
  return Guarded(JsonDocument(), [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    return node ? Adopt(DeepCopy(node)) : JsonDocument();
  });
}
JsonDocument JsonDocument::Copy(std::string_view path) {
  return Guarded(JsonDocument(), [&] { return CopyWide(GbkArg(path)); });
}

bool JsonDocument::SortMembersWide(std::u16string_view path, bool descending) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Object || !node->value.table) return false;
    SortMemberOrder(&node->value.table->order, descending);
    return true;
  });
}
bool JsonDocument::SortMembers(std::string_view path, bool descending) {
  return Guarded(false, [&] { return SortMembersWide(GbkArg(path), descending); });
}

bool JsonDocument::MergeTextWide(std::u16string_view path, std::u16string_view text, bool decodeUnicode,
                                 bool addMissing) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    if (!node) return false;
    JsonNode* parsed = NodeCreateObject();
    if (ParseForMerge(parsed, text, decodeUnicode) != static_cast<int>(JsonParseStatus::Ok)) {
      NodeRelease(parsed);
      return false;
    }
    return MergeNodes(node, parsed, addMissing);
  });
}
bool JsonDocument::MergeText(std::string_view path, std::string_view text, bool decodeUnicode, bool addMissing) {
  return Guarded(false, [&] {
    const std::u16string wide = GbkArg(text);
    return MergeTextWide(GbkArg(path), wide, decodeUnicode, addMissing);
  });
}

bool JsonDocument::AssignMembers(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, GbkArg(path));
    if (!node) return false;
    const JsonNode* from = source.root_;
    if (!from || from->kind != JsonKind::Object || !from->value.table) return false;
    NodeMakeObject(node);
    // A snapshot: the source may be this very tree.
    const std::vector<JsonNode*> members(from->value.table->order.begin(), from->value.table->order.end());
    for (const JsonNode* m : members) {
      JsonNode* copy = DeepCopy(m);
      if (!copy) return false;
      if (!ObjectPut(node, m->key.view(), copy)) {
        NodeRelease(copy);
        return false;
      }
    }
    return true;
  });
}

bool JsonDocument::AppendItems(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, GbkArg(path));
    if (!node) return false;
    const JsonNode* from = source.root_;
    if (!from || from->kind != JsonKind::Array || !from->value.list) return false;
    NodeMakeArray(node);
    const std::vector<JsonNode*> items(from->value.list->begin(), from->value.list->end());
    for (const JsonNode* item : items) {
      JsonNode* copy = DeepCopy(item);
      if (!copy) return false;
      if (!ArrayAppend(node, copy)) {
        NodeRelease(copy);
        return false;
      }
    }
    return true;
  });
}

}  // namespace tovrel
