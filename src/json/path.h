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
// An index beyond the 32-bit range is read as the end of the range on its
// side (a[4294967296] as a[2147483647]): it names no item, and a write to it
// is refused as any beyond kMaxPadding is.
//
// Thread contract: ResolvePath and PathExists only read the tree and may run
// from several threads at once; the writing walk (PathWrite) changes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/containers.h"
#include "json/node.h"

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

// The writing walk: the node the path names, made as writing makes it
// (missing members and array slots created as null, nodes of the wrong kind
// turned into the object or array the step needs, whose content goes).
//
// What the walk adds goes in at once, when everything it needs is made: the
// missing part of the path is built apart, of fresh nodes, and room is made
// for it in the container it joins. So a walk that runs out of memory throws
// std::bad_alloc and leaves the tree as it was; and unless the call that made
// the walk keeps it (Keep, once nothing can fail), the walk's changes are
// taken out again as the PathWrite goes (the old content of a node it turned
// into a container comes back): a call that fails afterwards (it throws)
// leaves the tree as it was. A walk that would pad an array with more than
// kMaxPadding nulls changes nothing and reaches no node.
class PathWrite {
 public:
  PathWrite(JsonNode* start, std::u16string_view path);
  ~PathWrite();
  PathWrite(const PathWrite&) = delete;
  PathWrite& operator=(const PathWrite&) = delete;

  // The node reached, or none (no start, a negative index, too much padding).
  JsonNode* node() const { return node_; }
  // The call that made the walk is over: the walk's changes stay.
  void Keep() noexcept;
  // Takes the walk's changes out now (for a call that fails without an
  // exception and must change nothing).
  void Undo() noexcept;

 private:
  // Builds the steps from segs on, which anchor (a node of the tree) lacks,
  // and puts them in.
  void Build(JsonNode* anchor, const PathSegment* segs, std::size_t n);

  JsonNode* node_ = nullptr;
  JsonNode* anchor_ = nullptr;       // the node of the tree that gained children ...
  std::int32_t added_ = 0;           // ... and how many, at its end
  std::optional<ContentSwap> swap_;  // or the node whose content was replaced
  bool kept_ = false;
};

// write(node, walk) on the node that the writing walk reaches; the walk's
// changes stay unless write throws.
template <typename Write>
auto WriteAt(JsonNode* start, std::u16string_view path, Write&& write) {
  PathWrite walk(start, path);
  auto result = write(walk.node(), walk);
  walk.Keep();
  return result;
}

// The writing walk, for calls that cannot fail after it.
JsonNode* ResolvePathForWrite(JsonNode* start, std::u16string_view path);
// True only when the path has steps and every step resolves.
bool PathExists(JsonNode* start, std::u16string_view path);

}  // namespace tovrel::detail
