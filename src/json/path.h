// Path addressing: a text of member names and array indexes, such as
// a.b[2].c, naming a node below a start node.
//
//   (empty), ... -> the start node itself      a[1][2]    -> name a, index 1, index 2
//   a.b.z        -> names a, b, z              a..b, .a.b -> names a, b (empty names vanish)
//   a[0].b, a[0]b-> name a, index 0, name b    a\.b       -> one name, a.b
//   [2]          -> index 2                    a\[1\]     -> one name, a[1]
//   a[], a[x]    -> name a, index 0            a[-1]      -> name a, index -1 (never resolves)
//   a[1          -> names a and 1              a]b        -> name b
//
// A backslash escapes '.', '[', ']' and '\'; before anything else it is a plain
// character. An index step on an object means its n-th member in member order.
//
// Thread contract: ResolvePath and PathExists only read the tree and may run
// from several threads at once; ResolvePathForWrite changes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {
struct JsonNode;
}

namespace tovrel::detail {

struct PathSegment {
  enum Flags : std::uint32_t { kName = 1, kIndex = 2 };
  std::uint32_t flags = 0;
  std::u16string name;     // name steps
  std::int32_t index = 0;  // index steps
};

// The steps of a path; empty for the empty path (and for a path of dots only).
std::vector<PathSegment> ParsePath(std::u16string_view path);

// The node the path names, or nullptr. Never changes the tree.
JsonNode* ResolvePath(JsonNode* start, std::u16string_view path);
// As ResolvePath, but creates missing members and array slots as null and
// turns nodes of the wrong kind into the object or array the step needs.
JsonNode* ResolvePathForWrite(JsonNode* start, std::u16string_view path);
// True only when the path has steps and every step resolves.
bool PathExists(JsonNode* start, std::u16string_view path);

}  // namespace tovrel::detail
