// Arrays and objects at the level of their nodes, whichever form their
// children have (child_blocks.h): lookups, putting children in and taking
// them out, and the steps that let a call make all it needs before it
// changes anything.
//
// Thread contract: reading functions may run from several threads while
// nobody changes the container; the others change it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/child_blocks.h"
#include "json/member_table.h"
#include "json/node.h"
#include "json/node_list.h"
#include "json/text.h"

namespace tovrel::detail {

// The most null items a write pads an array with before the item it puts
// (a path such as a[99999999], SetItem past the end): one that needs more
// fails and changes nothing.
inline constexpr std::int64_t kMaxPadding = 1000000;

// Whether child, a node of no container, can become a child of container:
// a parsed node that lives on free keeps its arena alive, and a container
// can take that over only when its lists keep no other arena (an array;
// false for an object). True for every other node.
bool CanAttach(const JsonNode* child, const JsonNode* container);
// Makes child (a node of no container, CanAttach) a child of container,
// which holds it in its lists already or is about to, under key when the
// container is an object (the name beside the child is that text). A child
// that kept its arena alive hands that over to the container's lists.
void AttachTo(JsonNode* child, JsonNode* container, TextBlock* key = nullptr) noexcept;

// Puts child under name into objectNode (turned into an object first when it
// is none). An existing member of that name is replaced in place (child takes
// its position in member order and its name) and released; a new name goes
// last. Takes over the caller's reference to child, unless it throws
// std::bad_alloc: then nothing has changed and child is still the caller's.
// False (nothing changed) when the child cannot be attached or the object
// has no member table.
bool ObjectPut(JsonNode* objectNode, TextView name, JsonNode* child);
// Appends child to arrayNode (turned into an array first when it is none),
// with ObjectPut's rules.
bool ArrayAppend(JsonNode* arrayNode, JsonNode* child);
// Takes the node out of its container; the container's reference is not
// released here.
void NodeDetach(JsonNode* node);

// Item index of an array, or nullptr.
JsonNode* ItemAt(const JsonNode* array, std::int32_t index);
// The index-th member of an object in member order, or nullptr.
JsonNode* MemberAt(const JsonNode* object, std::int32_t index);
// The member of that name, or nullptr.
JsonNode* FindMember(const JsonNode* object, TextView name);
// The member name of a node that an object holds; empty otherwise.
TextView MemberNameOf(const JsonNode* node);
// The editable lists of an array or object, made from its parsed block first
// when it has one; nullptr when there are none. Making them changes a parsed
// container: the arena it lives in (and its children's) is touched, so it is
// no longer released whole (Arena::HoldsOnly). Throws std::bad_alloc.
NodeList* LinkedItems(JsonNode* array);
MemberTable* LinkedMembers(JsonNode* object);
// Room for n more children of a container (its editable lists, made from
// its parsed block first). Throws std::bad_alloc.
void ReserveChildren(JsonNode* container, std::int32_t n);
// Moves every child of from (a container of to's kind, made by the caller,
// whose member names to lacks) to the end of to, where room for them has
// been made.
void AppendChildren(JsonNode* to, JsonNode* from) noexcept;
// Lets go of the last n children of an editable container.
void DropLastChildren(JsonNode* container, std::int32_t n) noexcept;
// Swaps what two nodes hold (kind and content, never their place or
// reference counts) and tells each one's children their new container.
void SwapContent(JsonNode* a, JsonNode* b) noexcept;

// A node given the content of a fresh node while its old content is kept
// aside: unless the call that made the swap keeps it (Keep, once nothing
// can fail any more), the old content comes back when the ContentSwap goes
// (and the new one is dropped); kept, the old content is released then.
// Cannot fail: the fresh node is made beforehand.
class ContentSwap {
 public:
  ContentSwap(JsonNode* node, OwnedNode fresh) noexcept;
  ~ContentSwap();
  ContentSwap(const ContentSwap&) = delete;
  ContentSwap& operator=(const ContentSwap&) = delete;
  void Keep() noexcept { kept_ = true; }
  // Gives the old content back now.
  void Restore() noexcept;

 private:
  JsonNode* node_;
  OwnedNode aside_;  // the old content once swapped; released with it
  bool kept_ = false;
};

}  // namespace tovrel::detail
