#include "json/path.h"

#include <algorithm>
#include <limits>

namespace tovrel::detail {
namespace {

// Leading white space, an optional sign, then decimal digits; no digits: 0.
// An index beyond the 32-bit range stays at the end of the range on its
// side, which names no item (and is far beyond kMaxPadding for a write).
std::int32_t ReadIndex(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  constexpr std::int64_t kBeyond = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = std::min(value * 10 + (text[i] - u'0'), kBeyond);
  }
  return static_cast<std::int32_t>(negative ? -value : std::min(value, kBeyond - 1));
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

// Appends n nulls to a fresh array, with room for one more item after them.
void AppendNulls(JsonNode* array, std::int64_t n) {
  NodeMakeArray(array);
  NodeList* list = LinkedItems(array);
  ListReserve(list, static_cast<std::int32_t>(n + 1));
  for (std::int64_t k = 0; k < n; ++k) {
    JsonNode* null = NodeCreateNull();
    ListAppend(list, null);  // room was made: cannot fail
    AttachTo(null, array);
  }
}

// One step of the writing walk from a fresh node (one the walk made, which
// the tree does not hold yet). False when the step would pad an array with
// more than kMaxPadding nulls; next is none when the step reaches nothing.
bool FreshStep(JsonNode* node, const PathSegment& seg, JsonNode*& next) {
  next = node;
  if (seg.flags & PathSegment::kName) {
    NodeMakeObject(node);
    next = FindMember(node, seg.name);
    if (!next) {
      OwnedNode null(NodeCreateNull());
      ObjectPut(node, seg.name, null.get());
      next = null.release();
    }
  } else if (seg.flags & PathSegment::kIndex) {
    NodeMakeArray(node);
    next = nullptr;
    if (seg.index < 0) return true;
    const std::int32_t have = ChildCount(node);
    if (seg.index < have) {
      next = ItemAt(node, seg.index);
      return true;
    }
    const std::int64_t pads = static_cast<std::int64_t>(seg.index) - have;
    if (pads > kMaxPadding) return false;
    AppendNulls(node, pads);
    OwnedNode null(NodeCreateNull());
    ListAppend(LinkedItems(node), null.get());
    AttachTo(null.get(), node);
    next = null.release();
  }
  return true;
}

bool IsEditable(const JsonNode* node, JsonKind kind) { return node->kind == kind && HasChildList(node); }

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

PathWrite::PathWrite(JsonNode* start, std::u16string_view path) {
  node_ = start;
  if (!start || path.empty()) return;
  if (IsSingleName(path)) {
    if (JsonNode* found = FindMember(start, path)) {
      node_ = found;
      return;
    }
    PathSegment seg;
    seg.flags = PathSegment::kName;
    seg.name = path;
    Build(start, &seg, 1);
    return;
  }
  const std::vector<PathSegment> segs = ParsePath(path);
  // As far as the tree has the path already.
  JsonNode* node = start;
  std::size_t i = 0;
  for (; i < segs.size(); ++i) {
    const PathSegment& seg = segs[i];
    JsonNode* next;
    if (seg.flags & PathSegment::kName) {
      next = FindMember(node, seg.name);
    } else if (seg.flags & PathSegment::kIndex) {
      next = node->kind == JsonKind::Array ? ItemAt(node, seg.index) : nullptr;
    } else {
      continue;
    }
    if (!next) break;
    node = next;
  }
  node_ = node;
  if (i < segs.size()) Build(node, segs.data() + i, segs.size() - i);
}

void PathWrite::Build(JsonNode* anchor, const PathSegment* segs, std::size_t n) {
  node_ = nullptr;
  const PathSegment& first = segs[0];
  const bool name = first.flags & PathSegment::kName;
  if (!name && first.index < 0) {
    // The anchor becomes an array (when it is none), and the walk ends.
    if (!IsEditable(anchor, JsonKind::Array)) swap_.emplace(anchor, OwnedNode(NodeCreateArray()));
    return;
  }
  // What the anchor gains, in a container of the kind it must have: the
  // member, or the padding nulls and the item, that the step names.
  OwnedNode part;
  std::int64_t added = 1;
  OwnedNode head(NodeCreateNull());
  JsonNode* const headNode = head.get();
  const bool sameKind = IsEditable(anchor, name ? JsonKind::Object : JsonKind::Array);
  if (name) {
    part = OwnedNode(NodeCreateObject());
    ObjectPut(part.get(), first.name, headNode);
  } else {
    const std::int64_t pads = static_cast<std::int64_t>(first.index) - (sameKind ? ChildCount(anchor) : 0);
    if (pads > kMaxPadding) return;
    part = OwnedNode(NodeCreateArray());
    AppendNulls(part.get(), pads);
    ListAppend(LinkedItems(part.get()), headNode);
    AttachTo(headNode, part.get());
    added = pads + 1;
  }
  head.release();
  // The rest of the path, under the head.
  JsonNode* node = headNode;
  for (std::size_t k = 1; k < n && node; ++k) {
    if (!FreshStep(node, segs[k], node)) return;
  }
  if (sameKind) ReserveChildren(anchor, static_cast<std::int32_t>(added));
  // Everything is made: in it goes.
  if (sameKind) {
    AppendChildren(anchor, part.get());
    anchor_ = anchor;
    added_ = static_cast<std::int32_t>(added);
  } else {
    swap_.emplace(anchor, std::move(part));
  }
  node_ = node;
}

PathWrite::~PathWrite() {
  if (!kept_) Undo();
}

void PathWrite::Keep() noexcept {
  kept_ = true;
  if (swap_) swap_->Keep();
}

void PathWrite::Undo() noexcept {
  if (swap_) {
    swap_->Restore();
    swap_.reset();
  } else if (anchor_) {
    DropLastChildren(anchor_, added_);
  }
  anchor_ = nullptr;
  node_ = nullptr;
}

JsonNode* ResolvePathForWrite(JsonNode* start, std::u16string_view path) {
  PathWrite walk(start, path);
  walk.Keep();
  return walk.node();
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
