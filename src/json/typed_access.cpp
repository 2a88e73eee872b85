// JsonDocument: inspection, typed getters and setters, sharing of nodes by
// path, member names and children.
#include <cmath>
#include <limits>

#include "json/containers.h"
#include "json/document_support.h"
#include "json/json_document.h"
#include "json/node.h"
#include "json/path.h"

namespace tovrel {

using namespace detail;

namespace {

// A text of the tree in GBK: an ASCII text as it is, any other converted.
std::string Gbk(TextView text) { return text.wide() ? WideToGbk(text.units()) : std::string(text.narrow()); }

}  // namespace

// A path that leads to no node gives -1, which is also the guard's fallback, so a caller cannot
// tell the two apart.
int JsonDocument::KindOfWide(std::u16string_view path) const {
  return Guarded(-1, [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    return node ? static_cast<int>(static_cast<JsonKind>(node->kind)) : -1;
  });
}
int JsonDocument::KindOf(std::string_view path) const {
  return Guarded(-1, [&] { return KindOfWide(GbkArg(path)); });
}

// Gives a document on the container of the node at path, sharing it rather than copying it. A node
// in no container gives an empty document.
JsonDocument JsonDocument::ParentWide(std::u16string_view path) const {
  return Guarded(JsonDocument(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node) return JsonDocument();
    // The container may be going on another thread (ContainerLinkLock).
    const ContainerLinkLock lock;
    JsonNode* container = ContainerOf(node);
    // The pointer alone does not keep the container alive, so a reference is tried for while the
    // lock is held; when the container is already going, the try fails and the result is empty.
    // Adopt then takes over exactly this reference, where Share would be used for a node that has
    // none taken yet.
    return container && NodeTryAddRef(container) ? Adopt(container) : JsonDocument();
  });
}
JsonDocument JsonDocument::Parent(std::string_view path) const {
  return Guarded(JsonDocument(), [&] { return ParentWide(GbkArg(path)); });
}

int JsonDocument::CountWide(std::u16string_view path) const {
  return Guarded(0, [&] { return static_cast<int>(ChildCount(ResolvePath(root_, WideArg(path)))); });
}
int JsonDocument::Count(std::string_view path) const {
  return Guarded(0, [&] { return CountWide(GbkArg(path)); });
}

// Uses the writing walk, as GetOrCreate does, so this is not a mere lookup: emptying a path that
// does not exist yet can create it.
void JsonDocument::EmptyWide(std::u16string_view path) {
  GuardedVoid([&] { NodeReset(ResolvePathForWrite(root_, WideArg(path))); });
}
void JsonDocument::Empty(std::string_view path) {
  GuardedVoid([&] { EmptyWide(GbkArg(path)); });
}

// The result shares the member's node instead of copying it, so edits through it show in this tree
// as well. CopyWide is the call for an independent tree.
JsonDocument JsonDocument::GetMemberWide(std::u16string_view path, std::u16string_view name) const {
  return Guarded(JsonDocument(), [&] {
    JsonNode* member = FindMember(ResolvePath(root_, WideArg(path)), WideArg(name));
    return member ? Share(member) : JsonDocument();
  });
}
JsonDocument JsonDocument::GetMember(std::string_view path, std::string_view name) const {
  return Guarded(JsonDocument(), [&] { return GetMemberWide(GbkArg(path), GbkArg(name)); });
}

std::u16string JsonDocument::KeyOfWide(std::u16string_view path) const {
  return Guarded(std::u16string(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node) return std::u16string();
    const ContainerLinkLock lock;  // as Parent
    // The name is copied into the returned string before the lock goes, since the container that
    // holds the name may be released by another thread right after.
    return MemberNameOf(node).str();
  });
}
std::string JsonDocument::KeyOf(std::string_view path) const {
  return Guarded(std::string(), [&] { return WideToGbk(KeyOfWide(GbkArg(path))); });
}

// An index counts items in an array and members in an object, so both can be walked by position
// with the same call.
JsonDocument JsonDocument::GetItemWide(std::u16string_view path, int index) const {
  return Guarded(JsonDocument(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    // A path that leads nowhere takes the second branch too, so MemberAt is called with a null
    // node and has to accept it.
    JsonNode* item = node && node->kind == JsonKind::Array ? ItemAt(node, index) : MemberAt(node, index);
    return item ? Share(item) : JsonDocument();
  });
}
JsonDocument JsonDocument::GetItem(std::string_view path, int index) const {
  return Guarded(JsonDocument(), [&] { return GetItemWide(GbkArg(path), index); });
}

bool JsonDocument::ExistsWide(std::u16string_view path) const {
  return Guarded(false, [&] { return PathExists(root_, WideArg(path)); });
}
bool JsonDocument::Exists(std::string_view path) const {
  return Guarded(false, [&] { return ExistsWide(GbkArg(path)); });
}

// Shares the node at path after the writing walk, which makes what is missing on the way.
// GetMember and GetItem, by contrast, leave the tree as it is.
JsonDocument JsonDocument::GetOrCreateWide(std::u16string_view path) {
  return Guarded(JsonDocument(), [&] {
    JsonNode* node = ResolvePathForWrite(root_, WideArg(path));
    return node ? Share(node) : JsonDocument();
  });
}
JsonDocument JsonDocument::GetOrCreate(std::string_view path) {
  return Guarded(JsonDocument(), [&] { return GetOrCreateWide(GbkArg(path)); });
}

bool JsonDocument::SetStringWide(std::u16string_view path, std::u16string_view value) {
  return Guarded(false, [&] {
    // The walk is taken back when the text cannot be made.
    return WriteAt(root_, WideArg(path),
                   [&](JsonNode* node, PathWrite&) { return NodeSetString(node, WideArg(value)); });
  });
}
// The value is converted before the path is walked, so a failure in the conversion leaves the tree
// untouched.
bool JsonDocument::SetString(std::string_view path, std::string_view value) {
  return Guarded(false, [&] {
    const std::u16string wide = GbkArg(value);
    return SetStringWide(GbkArg(path), wide);
  });
}

// This setter and those for booleans and numbers use the plain writing walk instead of WriteAt:
// they have no text to make after the walk, and so no such step to take it back for.
bool JsonDocument::SetNullWide(std::u16string_view path) {
  return Guarded(false, [&] { return NodeSetNull(ResolvePathForWrite(root_, WideArg(path))); });
}
bool JsonDocument::SetNull(std::string_view path) {
  return Guarded(false, [&] { return SetNullWide(GbkArg(path)); });
}

bool JsonDocument::SetBooleanWide(std::u16string_view path, bool value) {
  return Guarded(false, [&] { return NodeSetBoolean(ResolvePathForWrite(root_, WideArg(path)), value); });
}
bool JsonDocument::SetBoolean(std::string_view path, bool value) {
  return Guarded(false, [&] { return SetBooleanWide(GbkArg(path), value); });
}

// The test comes before the walk, so a refused NaN or infinity does not create the path either.
bool JsonDocument::SetDoubleWide(std::u16string_view path, double value) {
  // A value that is not finite has no JSON text.
  if (!std::isfinite(value)) return false;
  return Guarded(false, [&] { return NodeSetDouble(ResolvePathForWrite(root_, WideArg(path)), value); });
}
bool JsonDocument::SetDouble(std::string_view path, double value) {
  return Guarded(false, [&] { return SetDoubleWide(GbkArg(path), value); });
}

bool JsonDocument::SetIntegerWide(std::u16string_view path, std::int64_t value) {
  return Guarded(false, [&] { return NodeSetInteger(ResolvePathForWrite(root_, WideArg(path)), value); });
}
bool JsonDocument::SetInteger(std::string_view path, std::int64_t value) {
  return Guarded(false, [&] { return SetIntegerWide(GbkArg(path), value); });
}

std::u16string JsonDocument::GetLiteralWide(std::u16string_view path) const {
  return Guarded(std::u16string(), [&] { return NodeLiteral(ResolvePath(root_, WideArg(path))); });
}
std::string JsonDocument::GetLiteral(std::string_view path) const {
  return Guarded(std::string(), [&] { return WideToGbk(GetLiteralWide(GbkArg(path))); });
}

// The text is copied out of the node, so the result stays valid when the tree changes later.
std::u16string JsonDocument::GetStringWide(std::u16string_view path) const {
  return Guarded(std::u16string(), [&] { return NodeString(ResolvePath(root_, WideArg(path))).str(); });
}
std::string JsonDocument::GetString(std::string_view path) const {
  // Does not go through GetStringWide as the other GBK getters go through their wide forms: a text
  // held as ASCII is then copied directly, without being widened and converted back.
  return Guarded(std::string(), [&] { return Gbk(NodeString(ResolvePath(root_, GbkArg(path)))); });
}

// Only a Boolean node can read as true. The number 1 and the string "true" both give false, and so
// does a missing path, so use KindOf to tell them apart.
bool JsonDocument::GetBooleanWide(std::u16string_view path) const {
  return Guarded(false, [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    return node && node->kind == JsonKind::Boolean && node->value.b != 0;
  });
}
bool JsonDocument::GetBoolean(std::string_view path) const {
  return Guarded(false, [&] { return GetBooleanWide(GbkArg(path)); });
}

double JsonDocument::GetDoubleWide(std::u16string_view path) const {
  return Guarded(0.0, [&] { return NodeDouble(ResolvePath(root_, WideArg(path))); });
}
double JsonDocument::GetDouble(std::string_view path) const {
  return Guarded(0.0, [&] { return GetDoubleWide(GbkArg(path)); });
}

std::int64_t JsonDocument::GetIntegerWide(std::u16string_view path) const {
  return Guarded(std::int64_t{0}, [&]() -> std::int64_t { return NodeInteger(ResolvePath(root_, WideArg(path))); });
}
std::int64_t JsonDocument::GetInteger(std::string_view path) const {
  return Guarded(std::int64_t{0}, [&] { return GetIntegerWide(GbkArg(path)); });
}

// Replaces names with the member names in list order and returns their number. At a path without
// an object, names keeps its former content, whereas an empty object clears it; both return 0.
int JsonDocument::MemberNamesWide(std::u16string_view path, std::vector<std::u16string>& names) const {
  return Guarded(0, [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Object) return 0;
    const ChildView members = ChildrenOf(node);
    std::vector<std::u16string> keys;
    keys.reserve(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) keys.push_back(members.key(k).str());
    // The caller's vector is changed only here, when every name has been copied, so running out of
    // memory earlier leaves it as it was.
    names = std::move(keys);
    return static_cast<int>(names.size());
  });
}
// Works on the tree directly rather than through MemberNamesWide, so that ASCII names are copied
// without a conversion, as in GetString.
int JsonDocument::MemberNames(std::string_view path, std::vector<std::string>& names) const {
  return Guarded(0, [&] {
    const JsonNode* node = ResolvePath(root_, GbkArg(path));
    if (!node || node->kind != JsonKind::Object) return 0;
    const ChildView members = ChildrenOf(node);
    std::vector<std::string> converted;
    converted.reserve(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) converted.push_back(Gbk(members.key(k)));
    names = std::move(converted);
    return static_cast<int>(names.size());
  });
}

// Serves arrays and objects alike, with one document per child in list order. Without children it
// returns 0 and leaves documents as it was, unlike MemberNamesWide, which clears its vector for an
// empty object.
int JsonDocument::ChildrenWide(std::u16string_view path, std::vector<JsonDocument>& documents) const {
  return Guarded(0, [&] {
    const ChildView children = ChildrenOf(ResolvePath(root_, WideArg(path)));
    if (children.empty()) return 0;
    std::vector<JsonDocument> shared;
    shared.reserve(children.size());
    // Each entry shares its child's node. Should a later one fail, the local vector gives up those
    // already taken, and the caller's vector has not been touched.
    for (std::size_t k = 0; k < children.size(); ++k) shared.push_back(Share(children[k]));
    documents = std::move(shared);
    return static_cast<int>(documents.size());
  });
}
int JsonDocument::Children(std::string_view path, std::vector<JsonDocument>& documents) const {
  return Guarded(0, [&] { return ChildrenWide(GbkArg(path), documents); });
}

}  // namespace tovrel
