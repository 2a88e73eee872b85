// JsonDocument: tree edits, copying, merging and sorting. What enters this
// document from a source document is always a deep copy.
//
// Each call changes the tree all it is to or not at all: everything that
// can run out of memory (copies, names, room in containers, the writing walk)
// is done before the first change that anyone can see, or is taken back when
// a later step fails (PathWrite, EditLog).
#include "json/containers.h"
#include "json/deep_copy.h"
#include "json/document_support.h"
#include "json/edit_log.h"
#include "json/json_document.h"
#include "json/merge.h"
#include "json/node.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/sort.h"

#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace tovrel {

using namespace detail;

// Takes the root node out of the container that holds it, so that this document goes on with a
// tree of its own. A document without a node, or whose node is in no container, is left as it is.
void JsonDocument::Detach() {
  GuardedVoid([&] {
    if (!root_ || !ContainerOf(root_)) return;
    NodeDetach(root_);
    NodeRelease(root_);  // the container's reference; ours keeps the node alive
  });
}

// The member is looked up before the list lets go of it, because the removal goes by name and the
// pointer is still needed afterwards to drop the node from its container. A name that is not found
// returns false before any member is touched.
bool JsonDocument::RemoveMemberWide(std::u16string_view path, std::u16string_view name) {
  return Guarded(false, [&] {
    return WriteAt(root_, WideArg(path), [&](JsonNode* node, PathWrite&) {
      const std::u16string_view key = WideArg(name);
      JsonNode* member = FindMember(node, key);
      if (!member || !ObjectRemoveByName(LinkedMembers(node), key)) return false;
      NodeDropFromContainer(member);
      return true;
    });
  });
}
// The GBK forms convert their arguments and call the wide form. The conversion stands inside the
// guard because it allocates too.
bool JsonDocument::RemoveMember(std::string_view path, std::string_view name) {
  return Guarded(false, [&] {
    const std::u16string key = GbkArg(name);
    return RemoveMemberWide(GbkArg(path), key);
  });
}

// As with RemoveMemberWide, the item is fetched first: once the list has closed the gap, the index
// names its neighbour. In [a, b, c], removing 1 leaves c at index 1.
bool JsonDocument::RemoveItemWide(std::u16string_view path, int index) {
  return Guarded(false, [&] {
    return WriteAt(root_, WideArg(path), [&](JsonNode* node, PathWrite&) {
      JsonNode* item = ItemAt(node, index);
      if (!item) return false;
      ListRemoveAt(LinkedItems(node), index);
      NodeDropFromContainer(item);
      return true;
    });
  });
}
bool JsonDocument::RemoveItem(std::string_view path, int index) {
  return Guarded(false, [&] { return RemoveItemWide(GbkArg(path), index); });
}

// The shared frame of the calls that put a copy of source into the tree: walk to path, copy the
// source's root, hand both to put. The copy belongs to OwnedNode, so put must release it once the
// tree holds it, and a put that returns false without releasing leaves it to be freed here. A
// source without a node makes the call return false.
template <typename Put>
bool JsonDocument::PutCopy(std::u16string_view path, const JsonDocument& source, Put&& put) {
  return WriteAt(root_, WideArg(path), [&](JsonNode* node, PathWrite& walk) {
    if (!node || !source.root_) return false;
    OwnedNode copy(DeepCopy(source.root_));
    if (!copy) return false;
    return put(node, copy, walk);
  });
}

bool JsonDocument::PutMemberWide(std::u16string_view path, std::u16string_view name, const JsonDocument& source) {
  return Guarded(false, [&] {
    return PutCopy(path, source, [&](JsonNode* node, OwnedNode& copy, PathWrite&) {
      // The copy is released only after the put has succeeded; until then OwnedNode is its one
      // owner and frees it on a refusal or an exception.
      if (!ObjectPut(node, WideArg(name), copy.get())) return false;
      copy.release();
      return true;
    });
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
    return PutCopy(path, source, [](JsonNode* node, OwnedNode& copy, PathWrite&) {
      if (!ArrayAppend(node, copy.get())) return false;
      copy.release();
      return true;
    });
  });
}
bool JsonDocument::Append(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] { return AppendWide(GbkArg(path), source); });
}

// Puts the copy before the item at index. A node of another kind counts as an empty array: index 0
// gives it one item, while index 2 returns false.
bool JsonDocument::InsertWide(std::u16string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] {
    return PutCopy(path, source, [&](JsonNode* node, OwnedNode& copy, PathWrite&) {
      if (node->kind != JsonKind::Array) {
        // An empty array takes an item only at 0; at any other index the
        // node is an empty array all the same.
        if (index != 0) {
          NodeMakeArray(node);
          return false;
        }
        if (!ArrayAppend(node, copy.get())) return false;
        copy.release();
        return true;
      }
      NodeList* list = LinkedItems(node);
      // The order matters: whether the copy may be attached is asked before the list changes, and
      // a negative result of ListInsert leaves the copy with its owner. Only after both is it
      // released and attached.
      if (!list || !CanAttach(copy.get(), node) || ListInsert(list, index, copy.get()) < 0) return false;
      AttachTo(copy.release(), node);
      return true;
    });
  });
}
bool JsonDocument::Insert(std::string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] { return InsertWide(GbkArg(path), index, source); });
}

// Three cases: a negative index fails but leaves an array at path, an index within the array
// replaces that item, and one at or past the end pads with nulls. With 3 items and index 5, pads
// is 2 and the array ends with 6 items, the copy last.
bool JsonDocument::SetItemWide(std::u16string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] {
    return PutCopy(path, source, [&](JsonNode* node, OwnedNode& copy, PathWrite& walk) {
      if (index < 0) {
        NodeMakeArray(node);
        return false;
      }
      // A node that is no array, or has no child list, counts as having no items, so that no index
      // falls into the replacing branch and the new items become its whole content further down.
      const bool isArray = node->kind == JsonKind::Array && HasChildList(node);
      const std::int32_t count = isArray ? ChildCount(node) : 0;
      if (index < count) {
        // The copy takes the item's place.
        NodeList* list = LinkedItems(node);
        // The old item is kept aside and dropped last, when the slot already holds the attached
        // copy. Nothing here needs new room in the list.
        JsonNode* old = list->items[index];
        list->items[index] = copy.release();
        AttachTo(list->items[index], node);
        NodeDropFromContainer(old);
        return true;
      }
      // Nulls up to the index, then the copy at its end: made apart first.
      const std::int64_t pads = static_cast<std::int64_t>(index) - count;
      // The limit is tested before any null is made, and it also bounds the narrowing of pads + 1
      // to 32 bits below. The walk is undone explicitly, so that a refused index leaves no nodes
      // made along the path.
      if (pads > kMaxPadding) {
        walk.Undo();
        return false;
      }
      OwnedNode items(NodeCreateArray());
      NodeList* list = LinkedItems(items.get());
      // With room for all pads and the copy made at once, the appends below need no check of their
      // results, and the copy can be released straight into the call.
      ListReserve(list, static_cast<std::int32_t>(pads + 1));
      for (std::int64_t k = 0; k < pads; ++k) ArrayAppend(items.get(), NodeCreateNull());  // room was made
      ArrayAppend(items.get(), copy.release());
      if (isArray) {
        // Room in the target comes first, so that moving the finished items over cannot run out of
        // memory halfway.
        ReserveChildren(node, static_cast<std::int32_t>(pads + 1));
        AppendChildren(node, items.get());
      } else {
        // Keep makes the exchange final; without it the node would get its former content back
        // when the swap object goes.
        ContentSwap replaced(node, std::move(items));
        replaced.Keep();
      }
      return true;
    });
  });
}
bool JsonDocument::SetItem(std::string_view path, int index, const JsonDocument& source) {
  return Guarded(false, [&] { return SetItemWide(GbkArg(path), index, source); });
}

// Unlike the getters, this goes through the writing walk, so the call is not const. Adopt takes
// over the reference that the new copy comes with.
JsonDocument JsonDocument::CopyWide(std::u16string_view path) {
  return Guarded(JsonDocument(), [&] {
    return WriteAt(root_, WideArg(path),
                   [](JsonNode* node, PathWrite&) { return node ? Adopt(DeepCopy(node)) : JsonDocument(); });
  });
}
JsonDocument JsonDocument::Copy(std::string_view path) {
  return Guarded(JsonDocument(), [&] { return CopyWide(GbkArg(path)); });
}

// Resolves the path for reading only, so a missing path gives false and creates nothing. Only the
// order of this node's own member list is passed to the sort.
bool JsonDocument::SortMembersWide(std::u16string_view path, bool descending) {
  return Guarded(false, [&] {
    JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Object || !HasChildList(node)) return false;
    SortMemberOrder(LinkedMembers(node), descending);
    return true;
  });
}
bool JsonDocument::SortMembers(std::string_view path, bool descending) {
  return Guarded(false, [&] { return SortMembersWide(GbkArg(path), descending); });
}

// The text is parsed into an object of its own before the node is touched, so a syntax error
// merges nothing, not even the members read before it. The parsed tree is released into
// MergeNodes, which is responsible for it whatever it returns.
bool JsonDocument::MergeTextWide(std::u16string_view path, std::u16string_view text, bool decodeUnicode,
                                 bool addMissing) {
  return Guarded(false, [&] {
    return WriteAt(root_, WideArg(path), [&](JsonNode* node, PathWrite&) {
      if (!node) return false;
      OwnedNode parsed(NodeCreateObject());
      const auto status = static_cast<JsonParseStatus>(ParseForMerge(parsed.get(), text, decodeUnicode));
      // The parser reports lack of memory as a status; it is turned back into an exception here,
      // apart from a plain syntax error, which returns false.
      if (status == JsonParseStatus::OutOfMemory) throw std::bad_alloc();  // the walk is taken back
      if (status != JsonParseStatus::Ok) return false;
      return MergeNodes(node, parsed.release(), addMissing);
    });
  });
}
bool JsonDocument::MergeText(std::string_view path, std::string_view text, bool decodeUnicode, bool addMissing) {
  return Guarded(false, [&] {
    const std::u16string wide = GbkArg(text);
    return MergeTextWide(GbkArg(path), wide, decodeUnicode, addMissing);
  });
}

// Puts a copy of each member of the source's root object into the node at path. The source is
// checked before the node is changed, so one that is no object does not cost the node its content.
bool JsonDocument::AssignMembers(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] {
    return WriteAt(root_, GbkArg(path), [&](JsonNode* node, PathWrite&) {
      if (!node) return false;
      const JsonNode* from = source.root_;
      if (!from || from->kind != JsonKind::Object || !HasChildList(from)) return false;
      // A snapshot: the source may be this very tree.
      const ChildView view = ChildrenOf(from);
      std::vector<std::pair<const JsonNode*, std::u16string>> members;
      members.reserve(view.size());
      // The names are copied as strings because a put may change the very list that view looks
      // into.
      for (std::size_t k = 0; k < view.size(); ++k) members.emplace_back(view[k], view.key(k).str());
      // A node that is no object becomes an empty one; both that and the
      // puts are taken back unless the loop gets to its end.
      std::optional<ContentSwap> made;
      if (node->kind != JsonKind::Object || !HasChildList(node)) made.emplace(node, OwnedNode(NodeCreateObject()));
      // Declared after made and therefore destroyed before it: on an exception the puts are taken
      // back first, then the node's former content returns.
      EditLog log;
      const bool ok = [&] {
        for (const auto& [m, name] : members) {
          OwnedNode copy(DeepCopy(m));
          if (!copy || !log.Put(node, name, copy)) return false;
        }
        return true;
      }();
      // An exception from a copy or a put skips both Keep calls, and this is what has the changes
      // taken back.
      log.Keep();
      if (made) made->Keep();
      return ok;
    });
  });
}

// The array counterpart of AssignMembers: the copies go behind the items already there. An empty
// source array still turns a node of another kind into an empty array and returns true.
bool JsonDocument::AppendItems(std::string_view path, const JsonDocument& source) {
  return Guarded(false, [&] {
    return WriteAt(root_, GbkArg(path), [&](JsonNode* node, PathWrite&) {
      if (!node) return false;
      const JsonNode* from = source.root_;
      if (!from || from->kind != JsonKind::Array || !HasChildList(from)) return false;
      const ChildView view = ChildrenOf(from);
      std::vector<const JsonNode*> items;
      items.reserve(view.size());
      // The list of items is fixed before the first append. A document appended to itself thus
      // grows once, [1, 2] to [1, 2, 1, 2], instead of chasing its own end.
      for (std::size_t k = 0; k < view.size(); ++k) items.push_back(view[k]);
      std::optional<ContentSwap> made;  // as in AssignMembers
      if (node->kind != JsonKind::Array || !HasChildList(node)) made.emplace(node, OwnedNode(NodeCreateArray()));
      EditLog log;
      const bool ok = [&] {
        for (const JsonNode* item : items) {
          OwnedNode copy(DeepCopy(item));
          if (!copy || !log.Append(node, copy)) return false;
        }
        return true;
      }();
      log.Keep();
      if (made) made->Keep();
      return ok;
    });
  });
}

}  // namespace tovrel
