// MergeNodes: merges one JSON tree into another.
//
// Objects merge member by member at every depth; members that the target
// lacks are added (at the end of member order) only with addMissing, and
// skipped otherwise. Anything else (numbers, strings, arrays, null, an object
// meeting a non-object) is replaced whole by the source's value, in the
// target's place, when the target is an object member; a root, an array item
// or a free node cannot be replaced and the merge fails. A merge of two
// objects is true only when at least one member was merged or added and the
// last of them succeeded; the first failure ends the whole merge with false
// (work done before it stays). When memory runs out it throws std::bad_alloc
// and the target's tree is as it was. Iterative: no recursion however deep.
//
// Thread contract: changes the target's tree; needs it to itself.
#pragma once

namespace tovrel {
struct JsonNode;
}

namespace tovrel::detail {

// Merges source into target and consumes source (the caller's reference to it
// is taken over: it is either placed into the target's tree or released).
bool MergeNodes(JsonNode* target, JsonNode* source, bool addMissing);

}  // namespace tovrel::detail
