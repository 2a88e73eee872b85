/*
 * Splits a path text into name and index steps and follows them down the tree from a start node,
 * either only reading or creating what is missing. ParsePath makes the steps; ResolvePath and
 * PathExists pass them to StepRead, while ResolvePathForWrite passes them to NameForWrite and
 * IndexForWrite. Each walk ends at the first step that gives null. The two resolving functions
 * look up a path that is one plain name directly, without building a step list.
 */
#include "json/path.h"

#include "json/containers.h"
#include "json/node.h"

namespace tovrel::detail {
namespace {

// Leading white space, an optional sign, then decimal digits; no digits: 0.
std::int32_t ReadIndex(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Unsigned, so that too many digits wrap instead of overflowing a signed value: 4294967297 reads
  // as 1.
  std::uint32_t value = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') value = value * 10u + (text[i++] - u'0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// A path that is one plain member name: no step characters and no escapes.
bool IsSingleName(std::u16string_view path) {
  for (char16_t c : path) {
    // A backslash rules out the short way even where it would turn out to be a plain character;
    // ParsePath decides that.
    if (c == u'.' || c == u'[' || c == u']' || c == u'\\') return false;
  }
  return true;
}

JsonNode* StepRead(JsonNode* node, const PathSegment& seg) {
  if (seg.flags & PathSegment::kName) return FindMember(node, seg.name);
  if (seg.flags & PathSegment::kIndex) {
    return node->kind == JsonKind::Array ? ItemAt(node, seg.index) : MemberAt(node, seg.index);
  }
  return node;
}

JsonNode* NameForWrite(JsonNode* node, std::u16string_view name) {
  NodeMakeObject(node);
  if (JsonNode* found = FindMember(node, name)) return found;
  JsonNode* fresh = NodeCreateNull();
  if (!ObjectPut(node, name, fresh)) {
    // The object did not take the node, so it is still owned here.
    NodeRelease(fresh);
    return nullptr;
  }
  return fresh;
}

JsonNode* IndexForWrite(JsonNode* node, std::int32_t index) {
  NodeMakeArray(node);
  // Checked after the conversion: writing to a[-1] returns null, yet a has been created and made
  // an array by then.
  if (index < 0 || !HasChildList(node)) return nullptr;
  if (index < ChildCount(node)) return ItemAt(node, index);
  NodeList* list = LinkedItems(node);
  // Fills the gap with nulls: index 4 in an array of 2 appends three, for a count of 5.
  while (list->count <= index) {
    JsonNode* fresh = NodeCreateNull();
    try {
      ListAppend(list, fresh);
    } catch (...) {
      NodeRelease(fresh);
      throw;
    }
    fresh->parent = node;
  }
  return ListGet(list, index);
}

}  // namespace

std::vector<PathSegment> ParsePath(std::u16string_view path) {
  std::vector<PathSegment> segments;
  std::u16string w;  // the path with its escapes removed, built as it is read
  w.reserve(path.size());
  std::size_t segStart = 0, idxStart = 0;
  bool sawBracket = false;
  auto emitName = [&](std::size_t end) {
    PathSegment seg;
    seg.flags = PathSegment::kName;
    seg.name = w.substr(segStart, end - segStart);
    segments.push_back(std::move(seg));
  };
  for (std::size_t r = 0;; ++r) {
    // Positions count in w, not in path, because a removed escape makes w shorter: a\.b becomes
    // the three characters a.b.
    const std::size_t j = w.size();
    if (r >= path.size()) {
      if (j > segStart) emitName(j);
      break;
    }
    const char16_t ch = path[r];
    if (ch == u'\\' && r + 1 < path.size()) {
      const char16_t next = path[r + 1];
      if (next == u'.' || next == u'[' || next == u']' || next == u'\\') {
        w.push_back(next);  // a plain character of the current name
        ++r;
        continue;
      }
    }
    if (ch == u'.') {
      if (j > segStart) emitName(j);
      segStart = j + 1;
    } else if (ch == u'[') {
      idxStart = j + 1;
      if (j > segStart) emitName(j);
      sawBracket = true;
      // If no closing bracket follows, the text after the bracket is emitted as a name at the end.
      segStart = idxStart;
    } else if (ch == u']') {
      if (sawBracket) {
        PathSegment seg;
        seg.flags = PathSegment::kIndex;
        seg.index = ReadIndex(std::u16string_view(w).substr(idxStart, j - idxStart));
        segments.push_back(std::move(seg));
      }
      segStart = j + 1;
    }
    // Step characters are stored too, which is why the next segment starts at j + 1.
    w.push_back(ch);
  }
  return segments;
}

JsonNode* ResolvePath(JsonNode* start, std::u16string_view path) {
  if (!start || path.empty()) return start;
  if (IsSingleName(path)) return FindMember(start, path);
  JsonNode* node = start;
  for (const PathSegment& seg : ParsePath(path)) {
    node = StepRead(node, seg);
    if (!node) return nullptr;
  }
  return node;
}

JsonNode* ResolvePathForWrite(JsonNode* start, std::u16string_view path) {
  if (!start || path.empty()) return start;
  if (IsSingleName(path)) return NameForWrite(start, path);
  JsonNode* node = start;
  for (const PathSegment& seg : ParsePath(path)) {
    if (seg.flags & PathSegment::kName) {
      node = NameForWrite(node, seg.name);
    } else if (seg.flags & PathSegment::kIndex) {
      node = IndexForWrite(node, seg.index);
    }
    if (!node) return nullptr;
  }
  return node;
}

bool PathExists(JsonNode* start, std::u16string_view path) {
  if (!start || path.empty()) return false;
  const std::vector<PathSegment> segments = ParsePath(path);
  // A path of dots only has no steps: ResolvePath gives the start node for it, but it does not
  // count as existing.
  if (segments.empty()) return false;
  JsonNode* node = start;
  for (const PathSegment& seg : segments) {
    node = StepRead(node, seg);
    if (!node) return false;
  }
  return true;
}

}  // namespace tovrel::detail
