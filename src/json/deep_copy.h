// DeepCopy: a free copy of a node and everything under it.
//
// Numbers are re-made from their value (a double written 1.50 is copied as
// 1.5, an integer gets its decimal digits) unless that would change the
// number (NodeCopyNumber); strings, raw tokens, member names and member
// order are copied as they are. Iterative: no recursion however
// deep the tree.
//
// Thread contract: only reads the source tree.
#pragma once

namespace tovrel {
struct JsonNode;
}

namespace tovrel::detail {

// A new free node (one reference, no container, no name) equal to node, or
// nullptr for no node. Throws std::bad_alloc (having made nothing).
JsonNode* DeepCopy(const JsonNode* node);

}  // namespace tovrel::detail
