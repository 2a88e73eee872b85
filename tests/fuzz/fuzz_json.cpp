// Fuzz target of the JSON document: parse (GBK and UTF-16, with and without
// \u decoding) -> serialize -> path access, then merge and edit.
//
// Besides finding faults, it checks invariants of the parsed tree that the
// fast paths must keep: every number inside a container keeps its token as
// literal and holds the value that the general rules read from it, every
// child knows its container (and a member its name), and the serializer's
// size pass counts exactly what it writes. And the scan of plain JSON,
// which parses take first, builds exactly what the lenient scan builds.
//
// And valid JSON in, valid JSON out: a document parsed from a text that the
// strict checker accepts writes text that it accepts (escaped, compact and
// indented), after the edits too, as long as they put in nothing but JSON:
// merge and load texts the checker accepts, finite numbers, and strings and
// names without the control characters that have no escape of their own
// (those are written as they are).
//
// Input layout: the first byte picks options (and the first edit), then up
// to three texts separated by 0x00 0x00 in UTF-16LE-or-GBK form: the
// document text, a path, and a text to merge (whose first bytes pick more
// edits). Large array indexes in paths are clamped, since a path may
// legitimately ask for billions of padding nulls.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/containers.h"
#include "json/json_document.h"
#include "json/node.h"
#include "json/parser.h"
#include "json/serializer.h"
#include "json/tokens.h"
#include "platform/codepage.h"
#include "scriptjson/json_check.h"

namespace {

std::u16string Wide(std::string_view bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return out;
}

// Keeps index digits short so a write walk pads at most a few thousand nulls.
template <typename Text>
Text ClampPath(Text path) {
  int digits = 0;
  for (auto& c : path) {
    if (c >= '0' && c <= '9') {
      if (++digits > 3) c = '.';
    } else {
      digits = 0;
    }
  }
  return path;
}

// The narrow form of a wide path, clamped again: a unit such as U+0939
// becomes the digit 9 when it is cut to a byte.
std::string Narrow(const std::u16string& path) { return ClampPath(std::string(path.begin(), path.end())); }

// A broken invariant: a finding, like a fault.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The invariants of the parsed tree (see the top of the file).
void CheckParsedTree(const tovrel::JsonNode* root, bool withIndent) {
  using tovrel::JsonKind;
  using namespace tovrel::detail;
  if (!root) return;
  for (bool indent : {false, withIndent}) {
    for (bool escape : {false, true})
      Check(SerializedSize(root, indent, escape) == SerializeWide(root, indent, escape).size());
  }
  std::vector<const tovrel::JsonNode*> open{root};
  while (!open.empty()) {
    const tovrel::JsonNode* node = open.back();
    open.pop_back();
    const ChildView children = ChildrenOf(node);
    for (std::size_t k = 0; k < children.size(); ++k) {
      const tovrel::JsonNode* child = children[k];
      Check(ContainerOf(child) == node);
      if (node->kind == JsonKind::Object) Check(MemberNameOf(child) == children.key(k));
      open.push_back(child);
      if (child->kind != JsonKind::Double && child->kind != JsonKind::Integer) continue;
      Check(NodeHasLiteral(child));
      const std::u16string literal = NodeLiteral(child);
      Check(SerializeWide(child, false, true) == literal);
      Check(ClassifyToken(literal) == child->kind);
      if (child->kind == JsonKind::Double) {
        const double want = ParseDouble(literal);
        const double got = NodeDouble(child);
        Check(std::memcmp(&want, &got, sizeof want) == 0);
      } else {
        Check(ParseInteger(literal) == NodeInteger(child));
      }
    }
  }
}

bool IsJson(std::u16string_view text) { return tovrel::detail::CheckJsonText(text).ok; }

// Whether a text holds a control character that is written as it is (one
// without a two-character escape).
bool HasRawControl(tovrel::detail::TextView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x20 && c != u'\b' && c != u'\t' && c != u'\n' && c != u'\f' && c != u'\r') return true;
  }
  return false;
}
bool TreeHasRawControl(const tovrel::JsonNode* root) {
  using namespace tovrel::detail;
  if (!root) return false;
  if (HasRawControl(NodeString(root))) return true;
  std::vector<const tovrel::JsonNode*> open{root};
  while (!open.empty()) {
    const tovrel::JsonNode* node = open.back();
    open.pop_back();
    const ChildView children = ChildrenOf(node);
    for (std::size_t k = 0; k < children.size(); ++k) {
      if (children.keyed() && HasRawControl(children.key(k))) return true;
      if (HasRawControl(NodeString(children[k]))) return true;
      open.push_back(children[k]);
    }
  }
  return false;
}

// The text of a document that should be JSON is (see the top of the file).
void CheckWritesJson(const tovrel::JsonDocument& doc, bool withIndent) {
  if (!doc.HasRoot() || TreeHasRawControl(doc.GetRoot())) return;
  for (bool indent : {false, withIndent}) Check(IsJson(doc.ToTextWide(u"", indent, true)));
}

// A parse into a fresh object by one scan path: status, offset, kind, text.
struct PathOutcome {
  int status;
  std::size_t offset;
  tovrel::JsonKind kind;
  std::u16string text;
  bool operator==(const PathOutcome&) const = default;
};

template <typename Text>
PathOutcome ParseByPath(const Text& text, bool decode, tovrel::detail::ScanPath path) {
  using namespace tovrel::detail;
  tovrel::JsonNode* node = NodeCreateObject();
  std::size_t offset = 0;
  int status;
  if constexpr (std::is_same_v<Text, std::u16string>) {
    status = ParseInto(node, text, decode, &offset, path);
  } else {
    status = ParseGbkInto(node, text, decode, &offset, path);
  }
  PathOutcome out{status, offset, node->kind, SerializeWide(node, false, false)};
  NodeRelease(node);
  return out;
}

template <typename Text>
void CheckScanPathsAgree(const Text& text, bool decode) {
  using tovrel::detail::ScanPath;
  Check(ParseByPath(text, decode, ScanPath::kPlainFirst) == ParseByPath(text, decode, ScanPath::kLenientOnly));
}

std::vector<std::string_view> Split(std::string_view data) {
  std::vector<std::string_view> parts;
  while (parts.size() < 2) {
    const std::size_t cut = data.find(std::string_view("\0\0", 2));
    if (cut == std::string_view::npos) break;
    parts.push_back(data.substr(0, cut));
    data.remove_prefix(cut + 2);
  }
  parts.push_back(data);
  while (parts.size() < 3) parts.emplace_back();
  return parts;
}

// One edit or merge of doc at path, with the third text as its argument;
// whether what it put in is JSON (see the top of the file).
bool Edit(unsigned edit, tovrel::JsonDocument& doc, tovrel::JsonDocument& shared, const tovrel::JsonDocument& parent,
          const std::u16string& path, std::string_view text, bool wide, bool decode, std::size_t size) {
  switch (edit) {
    case 0: {
      const std::u16string merged = wide ? Wide(text) : std::u16string(text.begin(), text.end());
      doc.MergeTextWide(path, merged, decode, true);
      return IsJson(merged);
    }
    case 1: doc.MergeText(Narrow(path), text, decode, false); return IsJson(tovrel::GbkToWide(text));
    case 2: doc.SortMembersWide(path, wide); break;
    case 3: doc.SetItemWide(path, static_cast<int>(text.size() % 5), doc.Copy("")); break;
    case 4: doc.InsertWide(path, static_cast<int>(text.size() % 5) - 1, shared); break;
    case 5: doc.RemoveItemWide(path, 0); break;
    case 6: doc.RemoveMemberWide(path, Wide(text)); break;
    case 7: doc.PutMemberWide(path, Wide(text), doc); break;
    case 8: doc.AssignMembers(Narrow(path), parent); break;
    case 9: doc.AppendItems(Narrow(path), shared); break;
    case 10: shared.Detach(); break;
    case 11: doc.EmptyWide(path); break;
    case 12: doc.SetStringWide(path, Wide(text)); break;
    case 13: doc.CopyWide(path).ToTextWide(); break;
    case 14: doc.GetOrCreateWide(path).SetDouble("", static_cast<double>(size) / 7); break;
    default: doc.LoadWide(Wide(text), decode); return IsJson(Wide(text));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned options = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // Indented text grows with the square of the depth (each line repeats its
  // indent), so only inputs too small to nest deeply are indented.
  const bool mayIndent = size <= 4096;
  const bool wide = options & 1, decode = options & 2, indent = (options & 4) && mayIndent, escape = options & 8;
  const auto parts = Split(rest);

  tovrel::JsonDocument doc;
  bool json;  // the document is one that writes JSON (see the top of the file)
  if (wide) {
    doc.ParseWide(Wide(parts[0]), decode);
    json = IsJson(Wide(parts[0]));
  } else {
    doc.Parse(parts[0], decode);
    json = IsJson(tovrel::GbkToWide(parts[0]));
  }
  CheckParsedTree(doc.GetRoot(), mayIndent);
  if (json) CheckWritesJson(doc, mayIndent);
  if (wide) {
    CheckScanPathsAgree(Wide(parts[0]), decode);
  } else {
    CheckScanPathsAgree(parts[0], decode);
  }
  CheckScanPathsAgree(rest, decode);
  // A whole JSON file as fuzz input: also as it is, without options.
  tovrel::JsonDocument plain;
  plain.Parse(rest, decode);
  CheckParsedTree(plain.GetRoot(), mayIndent);
  plain.ToText();
  // And the whole input, a JSON file of the corpus, say: it and its copy
  // write JSON.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  if (IsJson(tovrel::GbkToWide(all))) {
    tovrel::JsonDocument whole;
    whole.Parse(all, decode);
    CheckWritesJson(whole, mayIndent);
    CheckWritesJson(whole.Copy(""), mayIndent);
  }

  const std::u16string path = ClampPath(wide ? Wide(parts[1]) : std::u16string(parts[1].begin(), parts[1].end()));
  doc.ToTextWide(path, indent, escape);
  doc.ToText(Narrow(path), indent, escape);
  doc.KindOfWide(path);
  doc.CountWide(path);
  doc.GetIntegerWide(path);
  doc.GetDoubleWide(path);
  doc.GetStringWide(path);
  doc.GetLiteralWide(path);
  doc.ExistsWide(path);
  doc.KeyOfWide(path);
  tovrel::JsonDocument parent = doc.ParentWide(path);
  std::vector<std::u16string> names;
  doc.MemberNamesWide(path, names);
  std::vector<tovrel::JsonDocument> children;
  doc.ChildrenWide(path, children);

  // Edits and merges through the writing walk: the one that the options
  // pick, then one for each of the first three bytes of the third text (its
  // high four bits), so that edits meet trees that earlier edits changed.
  tovrel::JsonDocument shared = doc.GetItemWide(path, 0);
  std::vector<unsigned> edits{options >> 4};
  for (std::size_t k = 0; k < parts[2].size() && k < 3; ++k)
    edits.push_back(static_cast<unsigned char>(parts[2][k]) >> 4);
  for (const unsigned edit : edits) json = Edit(edit, doc, shared, parent, path, parts[2], wide, decode, size) && json;
  doc.ToTextWide(u"", indent, escape);
  if (json) {
    CheckWritesJson(doc, mayIndent);
    CheckWritesJson(shared, mayIndent);
  }
  shared.ToTextWide();
  for (const auto& child : children) child.ToTextWide();
  return 0;
}
