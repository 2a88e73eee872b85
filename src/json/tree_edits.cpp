// JsonDocument: tree edits, copying, merging and sorting. What enters this
// document from a source document is always a deep copy.
#include "json/containers.h"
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

// Takes root_ out of the tree that holds it, so this document goes on with the node as a tree of
// its own. An empty document, or a root_ without a container, is left as it is. The container test
// has to come first, because the release below gives back a reference that exists only while a
// container holds the node.
void JsonDocument::Detach() {
  GuardedVoid([&] {
    if (!root_ || !ContainerOf(root_)) return;
    NodeDetach(root_);
    NodeRelease(root_);  // the container's reference; ours keeps the node alive
  });
}

// The member pointer is looked up before the entry is removed, since the name no longer leads to
// it afterwards. FindMember receives the resolved node unchecked, and LinkedMembers runs only once
// a member was found, so it is not handed a null node.
bool JsonDocument::RemoveMemberWide(std::u16string_view path, std::u16string_view name) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    const std::u16string_view key = WideArg(name);
    JsonNode* member = FindMember(node, key);
    if (!member || !ObjectRemoveByName(LinkedMembers(node), key)) return false;
    // Comes last: the list entry is gone by now, so no list still points to the node when the
    // container's hold on it ends.
    NodeDropFromContainer(member);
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
    // Doubles as the range check: without an item at this index nothing is removed and the result
    // is false.
    JsonNode* item = ItemAt(node, index);
    if (!item) return false;
    ListRemoveAt(LinkedItems(node), index);
    NodeDropFromContainer(item);
    return true;
  });
}
bool JsonDocument::RemoveItem(std::string_view path, int index) {
  return Guarded(false, [&] { return RemoveItemWide(GbkArg(path), index); });
}

// Common path of the put, append, insert and set calls. The callback gets the target node and a
// fresh copy of the source root; returning true means that the tree has taken the copy over, false
// leaves it to be released here. A callback must therefore not release the copy itself, nor return
// false after linking it. It has no Guarded of its own and relies on its callers for that.
template <typename Put>
bool JsonDocument::PutCopy(std::u16string_view path, const JsonDocument& source, Put&& put) {
  JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
  if (!node || !source.root_) return false;
  // The copy is complete before the target is changed, so a document can be put into its own tree:
  // what goes in is its state before the edit, and no node becomes its own descendant.
  JsonNode* copy = DeepCopy(source.root_);
  if (!copy) return false;
  if (put(node, copy)) return true;
  NodeRelease(copy);
  return false;
}

bool JsonDocument::PutMemberWide(std::u16string_view path, std::u16string_view name, const JsonDocument& source) {
  return Guarded(false, [&] {
    return PutCopy(path, source, [&](JsonNode* node, JsonNode* copy) { return ObjectPut(node, WideArg(name), copy); });
  });
}
bool JsonDocument::PutMember(std::string_view path, std::string_view name, const JsonDocument& source) {
  return Guarded(false, [&] {
    const std::u16string key = GbkArg(name);
    return PutMemberWide(GbkArg(path), key, source);
  });
}

bool JsonDocument::AppendWide(std::u16string_view path, const JsonDocument& source) {
  // ArrayAppend already has the shape of the callback, node then copy with a success result, so it
  // is passed directly.
  return Guarded(false, [&] { return PutCopy(path, source, &ArrayAppend); });
}
bool JsonDocument::Append(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] { return AppendWide(GbkArg(path), source); });
}

bool JsonDocument::InsertWide(std::u16string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] {
    return PutCopy(path, source, [&](JsonNode* node, JsonNode* copy) {
      NodeMakeArray(node);
      NodeList* list = LinkedItems(node);
      // A negative result from ListInsert means that the copy was not linked; false then makes
      // PutCopy release it.
      if (!list || ListInsert(list, index, copy) < 0) return false;
      // ListInsert sees only the list and not its owner, so the parent link is set here, and only
      // after the insertion succeeded.
      copy->parent = node;
      return true;
    });
  });
}
bool JsonDocument::Insert(std::string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] { return InsertWide(GbkArg(path), index, source); });
}

bool JsonDocument::SetItemWide(std::u16string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] {
    return PutCopy(path, source, [&](JsonNode* node, JsonNode* copy) {
      NodeMakeArray(node);
      // A negative index gets no list and so ends in false, before it can reach the comparisons
      // with count below.
      NodeList* list = index >= 0 ? LinkedItems(node) : nullptr;
      if (!list) return false;
      if (index < list->count) {
        // The old item is fetched before its removal, while the index still leads to it. Removing
        // first also keeps the insertion in range: with three items and index 2, two remain and
        // the copy goes in at the end, position 2 again.
        JsonNode* old = ListGet(list, index);
        ListRemoveAt(list, index);
        NodeDropFromContainer(old);
        ListInsert(list, index, copy);
        copy->parent = node;
        return true;
      }
      // Nulls up to the index, then the copy at its end.
      while (list->count < index) {
        // With two items and index 4, nulls fill positions 2 and 3 and the copy lands at 4. With
        // index equal to count the loop does not run and this is a plain append.
        if (!ArrayAppend(node, NodeCreateNull())) return false;
      }
      return ArrayAppend(node, copy);
    });
  });
}
bool JsonDocument::SetItem(std::string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] { return SetItemWide(GbkArg(path), index, source); });
}

// The result owns a deep copy, so later edits on either side do not show in the other;
// GetOrCreateWide shares the node instead. The path goes through the resolver for writing, which
// is why this method is not const.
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
    // Sorting uses the reading resolver, unlike the other edits here: a path without a node gives
    // false.
    JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Object || !HasChildList(node)) return false;
    SortMemberOrder(LinkedMembers(node), descending);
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
    // The text is parsed into a separate object first, so a text that fails to parse adds nothing
    // to the target. Up to the MergeNodes call this function owns the object, and a new early
    // return in between would have to release it.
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

// Puts a copy of each member of the source's root object into the object at path. The source is
// checked before NodeMakeObject, so an unsuitable source does not change the target's kind. A
// failure midway returns false but keeps the members already put.
bool JsonDocument::AssignMembers(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePathForWrite(root_, GbkArg(path));
    if (!node) return false;
    const JsonNode* from = source.root_;
    if (!from || from->kind != JsonKind::Object || !HasChildList(from)) return false;
    NodeMakeObject(node);
    // A snapshot: the source may be this very tree.
    const ChildView view = ChildrenOf(from);
    // The names are copied as well as the pointers, because ObjectPut may change the very list
    // that the view reads. The pointers hold no reference.
    std::vector<std::pair<const JsonNode*, std::u16string>> members;
    members.reserve(view.size());
    for (std::size_t k = 0; k < view.size(); ++k) members.emplace_back(view[k], view.key(k).str());
    for (const auto& [m, name] : members) {
      JsonNode* copy = DeepCopy(m);
      if (!copy) return false;
      if (!ObjectPut(node, name, copy)) {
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
    if (!from || from->kind != JsonKind::Array || !HasChildList(from)) return false;
    NodeMakeArray(node);
    const ChildView view = ChildrenOf(from);
    // The list is fixed before the first append. Appending [1,2] to itself gives [1,2,1,2] and
    // stops; walking the live list would find a new item after each append and not end.
    std::vector<const JsonNode*> items;
    items.reserve(view.size());
    for (std::size_t k = 0; k < view.size(); ++k) items.push_back(view[k]);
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
