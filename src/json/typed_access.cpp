// JsonDocument: inspection, typed getters and setters, sharing of nodes by
// path, member names and children.
#include <limits>

#include "json/document_support.h"
#include "json/json_document.h"
#include "json/node.h"
#include "json/path.h"

namespace tovrel {

using namespace detail;

namespace {

std::int32_t ChildCount(const JsonNode* node) {
  if (!node) return 0;
  if (node->kind == JsonKind::Object && node->value.table) return node->value.table->count;
  if (node->kind == JsonKind::Array && node->value.list) return node->value.list->count;
  return 0;
}

std::span<JsonNode* const> ChildList(const JsonNode* node) {
  if (!node) return {};
  if (node->kind == JsonKind::Object && node->value.table) return node->value.table->order.span();
  if (node->kind == JsonKind::Array && node->value.list) return node->value.list->span();
  return {};
}

}  // namespace

int JsonDocument::KindOfWide(std::u16string_view path) const {
  return Guarded(-1, [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    return node ? static_cast<int>(node->kind) : -1;
  });
}
int JsonDocument::KindOf(std::string_view path) const {
  return Guarded(-1, [&] { return KindOfWide(GbkArg(path)); });
}

JsonDocument JsonDocument::ParentWide(std::u16string_view path) const {
  return Guarded(JsonDocument(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    return node && node->parent ? Share(node->parent) : JsonDocument();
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

void JsonDocument::EmptyWide(std::u16string_view path) {
  GuardedVoid([&] { NodeReset(ResolvePathForWrite(root_, WideArg(path))); });
}
void JsonDocument::Empty(std::string_view path) {
  GuardedVoid([&] { EmptyWide(GbkArg(path)); });
}

JsonDocument JsonDocument::GetMemberWide(std::u16string_view path, std::u16string_view name) const {
  return Guarded(JsonDocument(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Object) return JsonDocument();
    JsonNode* member = ObjectFind(node->value.table, WideArg(name));
    return member ? Share(member) : JsonDocument();
  });
}
JsonDocument JsonDocument::GetMember(std::string_view path, std::string_view name) const {
  return Guarded(JsonDocument(), [&] { return GetMemberWide(GbkArg(path), GbkArg(name)); });
}

std::u16string JsonDocument::KeyOfWide(std::u16string_view path) const {
  return Guarded(std::u16string(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node || !node->parent || node->parent->kind != JsonKind::Object) return std::u16string();
    return std::u16string(node->key.view());
  });
}
std::string JsonDocument::KeyOf(std::string_view path) const {
  return Guarded(std::string(), [&] { return WideToGbk(KeyOfWide(GbkArg(path))); });
}

JsonDocument JsonDocument::GetItemWide(std::u16string_view path, int index) const {
  return Guarded(JsonDocument(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    JsonNode* item = nullptr;
    if (node && node->kind == JsonKind::Array) item = ListGet(node->value.list, index);
    if (node && node->kind == JsonKind::Object) item = ObjectMemberAt(node->value.table, index);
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
  return Guarded(false, [&] { return NodeSetString(ResolvePathForWrite(root_, WideArg(path)), WideArg(value)); });
}
bool JsonDocument::SetString(std::string_view path, std::string_view value) {
  return Guarded(false, [&] {
    const std::u16string wide = GbkArg(value);
    return SetStringWide(GbkArg(path), wide);
  });
}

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

bool JsonDocument::SetDoubleWide(std::u16string_view path, double value) {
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
  return Guarded(std::u16string(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    return node && node->hasLiteral ? node->text.str() : std::u16string();
  });
}
std::string JsonDocument::GetLiteral(std::string_view path) const {
  return Guarded(std::string(), [&] { return WideToGbk(GetLiteralWide(GbkArg(path))); });
}

std::u16string JsonDocument::GetStringWide(std::u16string_view path) const {
  return Guarded(std::u16string(), [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    return node && node->kind == JsonKind::String ? std::u16string(node->text.view()) : std::u16string();
  });
}
std::string JsonDocument::GetString(std::string_view path) const {
  return Guarded(std::string(), [&] { return WideToGbk(GetStringWide(GbkArg(path))); });
}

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
  return Guarded(0.0, [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node) return 0.0;
    if (node->kind == JsonKind::Double) return node->value.d;
    if (node->kind == JsonKind::Integer) return static_cast<double>(node->value.i);
    return 0.0;
  });
}
double JsonDocument::GetDouble(std::string_view path) const {
  return Guarded(0.0, [&] { return GetDoubleWide(GbkArg(path)); });
}

std::int64_t JsonDocument::GetIntegerWide(std::u16string_view path) const {
  return Guarded(std::int64_t{0}, [&]() -> std::int64_t {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node) return 0;
    if (node->kind == JsonKind::Integer) return node->value.i;
    if (node->kind == JsonKind::Double) return TruncateToInt64(node->value.d);
    return 0;
  });
}
std::int64_t JsonDocument::GetInteger(std::string_view path) const {
  return Guarded(std::int64_t{0}, [&] { return GetIntegerWide(GbkArg(path)); });
}

int JsonDocument::MemberNamesWide(std::u16string_view path, std::vector<std::u16string>& names) const {
  return Guarded(0, [&] {
    const JsonNode* node = ResolvePath(root_, WideArg(path));
    if (!node || node->kind != JsonKind::Object) return 0;
    std::vector<std::u16string> keys = ObjectKeys(node->value.table);
    names = std::move(keys);
    return static_cast<int>(names.size());
  });
}
int JsonDocument::MemberNames(std::string_view path, std::vector<std::string>& names) const {
  return Guarded(0, [&] {
    const JsonNode* node = ResolvePath(root_, GbkArg(path));
    if (!node || node->kind != JsonKind::Object) return 0;
    std::vector<std::string> converted;
    for (const std::u16string& key : ObjectKeys(node->value.table)) converted.push_back(WideToGbk(key));
    names = std::move(converted);
    return static_cast<int>(names.size());
  });
}

int JsonDocument::ChildrenWide(std::u16string_view path, std::vector<JsonDocument>& documents) const {
  return Guarded(0, [&] {
    const std::span<JsonNode* const> children = ChildList(ResolvePath(root_, WideArg(path)));
    if (children.empty()) return 0;
    std::vector<JsonDocument> shared;
    shared.reserve(children.size());
    for (JsonNode* child : children) shared.push_back(Share(child));
    documents = std::move(shared);
    return static_cast<int>(documents.size());
  });
}
int JsonDocument::Children(std::string_view path, std::vector<JsonDocument>& documents) const {
  return Guarded(0, [&] { return ChildrenWide(GbkArg(path), documents); });
}

}  // namespace tovrel
