// Temporary bodies while the document operations are built.
#include "json/json_document.h"

namespace tovrel {

void JsonDocument::Clear() {  }
JsonNode* JsonDocument::GetRoot() const { return nullptr; }
void JsonDocument::SetRoot(JsonNode* node) {  }
JsonDocument JsonDocument::NewObject() const { return {}; }
JsonDocument JsonDocument::NewArray() const { return {}; }
JsonDocument JsonDocument::NewNull() const { return {}; }
JsonDocument JsonDocument::NewBoolean(bool value) const { return {}; }
JsonDocument JsonDocument::NewStringWide(std::u16string_view text) const { return {}; }
JsonDocument JsonDocument::NewString(std::string_view text) const { return {}; }
JsonDocument JsonDocument::NewDouble(double value) const { return {}; }
JsonDocument JsonDocument::NewInteger(std::int64_t value) const { return {}; }
bool JsonDocument::Parse(std::string_view text, bool decodeUnicode) { return false; }
bool JsonDocument::ParseWide(std::u16string_view text, bool decodeUnicode) { return false; }
bool JsonDocument::Load(std::string_view text, bool decodeUnicode) { return false; }
bool JsonDocument::LoadWide(std::u16string_view text, bool decodeUnicode) { return false; }
std::u16string JsonDocument::ToTextWide(std::u16string_view path, bool indent, bool escape) const { return {}; }
std::string JsonDocument::ToText(std::string_view path, bool indent, bool escape, bool stripQuotes) const { return {}; }
int JsonDocument::KindOf(std::string_view path) const { return 0; }
int JsonDocument::KindOfWide(std::u16string_view path) const { return 0; }
JsonDocument JsonDocument::Parent(std::string_view path) const { return {}; }
JsonDocument JsonDocument::ParentWide(std::u16string_view path) const { return {}; }
int JsonDocument::Count(std::string_view path) const { return 0; }
int JsonDocument::CountWide(std::u16string_view path) const { return 0; }
void JsonDocument::Detach() {  }
bool JsonDocument::RemoveMemberWide(std::u16string_view path, std::u16string_view name) { return false; }
bool JsonDocument::RemoveMember(std::string_view path, std::string_view name) { return false; }
bool JsonDocument::RemoveItem(std::string_view path, int index) { return false; }
bool JsonDocument::RemoveItemWide(std::u16string_view path, int index) { return false; }
void JsonDocument::Empty(std::string_view path) {  }
void JsonDocument::EmptyWide(std::u16string_view path) {  }
bool JsonDocument::PutMember(std::string_view path, std::string_view name, const JsonDocument& source) { return false; }
bool JsonDocument::PutMemberWide(std::u16string_view path, std::u16string_view name, const JsonDocument& source) { return false; }
JsonDocument JsonDocument::GetMember(std::string_view path, std::string_view name) const { return {}; }
JsonDocument JsonDocument::GetMemberWide(std::u16string_view path, std::u16string_view name) const { return {}; }
std::u16string JsonDocument::KeyOfWide(std::u16string_view path) const { return {}; }
std::string JsonDocument::KeyOf(std::string_view path) const { return {}; }
bool JsonDocument::Append(std::string_view path, const JsonDocument& source) { return false; }
bool JsonDocument::AppendWide(std::u16string_view path, const JsonDocument& source) { return false; }
bool JsonDocument::Insert(std::string_view path, int index, const JsonDocument& source) { return false; }
bool JsonDocument::InsertWide(std::u16string_view path, int index, const JsonDocument& source) { return false; }
JsonDocument JsonDocument::GetItem(std::string_view path, int index) const { return {}; }
JsonDocument JsonDocument::GetItemWide(std::u16string_view path, int index) const { return {}; }
bool JsonDocument::SetItem(std::string_view path, int index, const JsonDocument& source) { return false; }
bool JsonDocument::SetItemWide(std::u16string_view path, int index, const JsonDocument& source) { return false; }
bool JsonDocument::ExistsWide(std::u16string_view path) const { return false; }
bool JsonDocument::Exists(std::string_view path) const { return false; }
JsonDocument JsonDocument::GetOrCreate(std::string_view path) { return {}; }
JsonDocument JsonDocument::GetOrCreateWide(std::u16string_view path) { return {}; }
bool JsonDocument::SetString(std::string_view path, std::string_view value) { return false; }
bool JsonDocument::SetStringWide(std::u16string_view path, std::u16string_view value) { return false; }
bool JsonDocument::SetNullWide(std::u16string_view path) { return false; }
bool JsonDocument::SetNull(std::string_view path) { return false; }
bool JsonDocument::SetBooleanWide(std::u16string_view path, bool value) { return false; }
bool JsonDocument::SetBoolean(std::string_view path, bool value) { return false; }
bool JsonDocument::SetDoubleWide(std::u16string_view path, double value) { return false; }
bool JsonDocument::SetDouble(std::string_view path, double value) { return false; }
bool JsonDocument::SetIntegerWide(std::u16string_view path, std::int64_t value) { return false; }
bool JsonDocument::SetInteger(std::string_view path, std::int64_t value) { return false; }
std::string JsonDocument::GetLiteral(std::string_view path) const { return {}; }
std::u16string JsonDocument::GetLiteralWide(std::u16string_view path) const { return {}; }
std::string JsonDocument::GetString(std::string_view path) const { return {}; }
std::u16string JsonDocument::GetStringWide(std::u16string_view path) const { return {}; }
bool JsonDocument::GetBooleanWide(std::u16string_view path) const { return false; }
bool JsonDocument::GetBoolean(std::string_view path) const { return false; }
double JsonDocument::GetDoubleWide(std::u16string_view path) const { return 0; }
double JsonDocument::GetDouble(std::string_view path) const { return 0; }
std::int64_t JsonDocument::GetIntegerWide(std::u16string_view path) const { return 0; }
std::int64_t JsonDocument::GetInteger(std::string_view path) const { return 0; }
int JsonDocument::MemberNamesWide(std::u16string_view path, std::vector<std::u16string>& names) const { return 0; }
int JsonDocument::MemberNames(std::string_view path, std::vector<std::string>& names) const { return 0; }
int JsonDocument::ChildrenWide(std::u16string_view path, std::vector<JsonDocument>& documents) const { return 0; }
int JsonDocument::Children(std::string_view path, std::vector<JsonDocument>& documents) const { return 0; }
JsonDocument JsonDocument::CopyWide(std::u16string_view path) { return {}; }
JsonDocument JsonDocument::Copy(std::string_view path) { return {}; }
bool JsonDocument::SortMembersWide(std::u16string_view path, bool descending) { return false; }
bool JsonDocument::SortMembers(std::string_view path, bool descending) { return false; }
bool JsonDocument::MergeTextWide(std::u16string_view path, std::u16string_view text, bool decodeUnicode, bool addMissing) { return false; }
bool JsonDocument::MergeText(std::string_view path, std::string_view text, bool decodeUnicode, bool addMissing) { return false; }
bool JsonDocument::AssignMembers(std::string_view path, const JsonDocument& source) { return false; }
bool JsonDocument::AppendItems(std::string_view path, const JsonDocument& source) { return false; }

JsonDocument::JsonDocument(const JsonDocument& other) : root_(nullptr) {}
JsonDocument::JsonDocument(JsonDocument&& other) noexcept : root_(other.root_) { other.root_ = nullptr; }
JsonDocument& JsonDocument::operator=(const JsonDocument& other) { return *this; }
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept { return *this; }
JsonDocument::~JsonDocument() {}

}  // namespace tovrel
