// JsonDocument: a handle on a tree of reference-counted JSON nodes.
//
// A document holds one counted reference to a root JsonNode, or none (an empty
// document). Copying a document shares its root (one more reference, no deep
// copy), so the copies see each other's changes; destroying a document
// releases its reference, and a tree dies with its last reference.
//
// Text conventions: the plain operations take and return GBK (code page 936)
// texts; the operations whose names end in Wide take and return UTF-16. Every
// text argument runs up to its first zero code unit (or byte). Paths name a
// node below the root: member names and array indexes such as a.b[2].c, with
// \. \[ \] \\ as escapes (see json/path.h); the empty path names the root.
// An index beyond the 32-bit range (a[4294967296]) names no item.
//
// Writes never pad an array with more than 1,000,000 nulls before the item
// they put: a path such as a[99999999] (or SetItem far past the end) fails
// and changes nothing.
//
// Results: failures are results, never exceptions: false, 0, -1 (KindOf), an
// empty text, or an empty document. A JsonDocument result shares the node it
// names (its root is that node, with one more reference) unless the operation
// says it copies. A call that runs out of memory fails so too, and leaves the
// document (and every document sharing its nodes) as it was before the call
// or as the call leaves it when it succeeds, never anything in between.
//
// Numbers: a number keeps the literal it was written with; copies (Copy,
// PutMember, Append, MergeText, ...) write it afresh from its value only when
// that denotes the same number (1.50 is copied as 1.5, 1e3 as 1000, while
// 144115218677563309, 1e400 or 0.1234567890123456 stay as written). Values
// without a JSON text (infinities, NaN) are refused by SetDouble and
// NewDouble, so a document parsed from JSON and edited through this class
// writes JSON (escape on; strings keep control characters as they are).
//
// Thread contract: reference counts change atomically, so documents that
// share nodes may be copied and destroyed on any thread. Reading operations
// (those that walk for reading: KindOf, Count, Get*, Exists, ToText,
// MemberNames, Children, Parent, KeyOf, GetMember, GetItem) may run on one
// document from several threads at once while no thread changes it. Every
// writing operation needs the document, and every document sharing its
// nodes, to itself, with one exception: releasing a document (destroying it,
// Clear, or giving it another root by assignment or SetRoot) may run while
// other threads use documents that share nodes with it, at any depth of its
// tree. Those documents may meanwhile be copied, destroyed and read with the
// reading operations above; Parent gives a container of the released tree
// whole (the caller then holds it) or an empty document once it is going,
// and KeyOf a member name or the empty text. Any write to them must wait
// until the release has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

struct JsonNode;

// The kind of a node. Raw holds an unquoted token that is neither a number nor
// null/true/false; KindOf also answers Raw (-1) when no node is reached.
enum class JsonKind : std::int32_t {
  Raw = -1,
  Null = 0,
  Double = 1,
  Integer = 2,
  Boolean = 3,
  String = 4,
  Array = 5,
  Object = 6,
};

// Why a parse failed. The grammar is lenient (single quotes, unquoted names
// and tokens, empty items skipped, stray characters between tokens ignored),
// so only these shapes are rejected. Examples, with the offset each reports:
enum class JsonParseStatus : std::int32_t {
  Ok = 0,              // success, empty text included
  AttachFailed = -1,   // a value or container could not be put into its container
  NoTarget = -2,       // no node to parse into (never from a JsonDocument)
  OutOfMemory = -3,    // memory ran out while the tree was built
  NoMemberName = -4,   // a container, ':' or value without a member name: {{}} (1), [1:2] (2), {'a':[1} (7)
  NoContainer = -5,    // ',' ':' or a value outside every container: {'a':1}, (7); a container
                       // still open at the end: [1 (2, the length of the text)
  TrailingComma = -7,  // ']' after an empty item that does not follow its '[': [1,] (3)
  ColonInArray = -8,   // ':' in an array once a comma started an item: [1,2:3] (4)
};

// Where and why the last parse of a document stopped. offset is the index of
// the character at which the scan gave up (or the length of the text when
// containers were left open), counted in the text as it was given: bytes of
// a GBK text, code units of a UTF-16 text. A success reports Ok and offset 0.
//
//   JsonDocument doc;
//   if (!doc.Parse("{\"名\":[1,]}")) {
//     const JsonParseError e = doc.LastParseError();
//     // e.status == JsonParseStatus::TrailingComma, e.offset == 9: the ']'
//     // (名 takes two bytes in GBK; ParseWide of the same text reports 8)
//   }
struct JsonParseError {
  JsonParseStatus status = JsonParseStatus::Ok;
  std::size_t offset = 0;
};

class JsonDocument {
 public:
  JsonDocument() = default;
  JsonDocument(const JsonDocument& other);             // shares the root
  JsonDocument(JsonDocument&& other) noexcept;         // takes the root over
  JsonDocument& operator=(const JsonDocument& other);  // shares other's root
  JsonDocument& operator=(JsonDocument&& other) noexcept;
  ~JsonDocument();  // releases the root

  // --- Root management and single-value documents -------------------------

  // Releases the root; the document is then empty.
  void Clear();
  // The root without a reference; nullptr for an empty document.
  JsonNode* GetRoot() const;
  // Adds a reference to node, releases the old root and keeps node as the
  // root. nullptr changes nothing.
  void SetRoot(JsonNode* node);
  // True when the document has a root.
  bool HasRoot() const { return root_ != nullptr; }

  // Each returns a new document whose root is one free node of that kind;
  // this document is not changed. Empty when the node cannot be made.
  JsonDocument NewObject() const;
  JsonDocument NewArray() const;
  JsonDocument NewNull() const;
  JsonDocument NewBoolean(bool value) const;
  JsonDocument NewStringWide(std::u16string_view text) const;
  JsonDocument NewString(std::string_view text) const;
  JsonDocument NewDouble(double value) const;  // literal formatted "%.13g"; empty for infinities and NaN
  JsonDocument NewInteger(std::int64_t value) const;

  // --- Parsing --------------------------------------------------------------

  // Gives the document a new empty object as root and parses text into it.
  // Without text (or with empty text) the root stays an empty object: true.
  // False when the text is malformed in a way the lenient grammar rejects; the
  // root is then emptied, and LastParseError says why and where.
  bool Parse(std::string_view text = {}, bool decodeUnicode = false);
  bool ParseWide(std::u16string_view text = {}, bool decodeUnicode = false);
  // Refills the existing root in place (every document sharing it sees the new
  // content); makes a new object root only when the document has none. Empty
  // text changes nothing and gives true.
  bool Load(std::string_view text, bool decodeUnicode = false);
  bool LoadWide(std::u16string_view text, bool decodeUnicode = false);
  // The outcome of the last Parse, ParseWide, Load or LoadWide through this
  // document handle (Ok before any); copies of the handle take it along.
  JsonParseError LastParseError() const { return lastParse_; }

  // --- Serializing ----------------------------------------------------------

  // The node at path as JSON text: compact, or with CR LF and TAB inside
  // objects (indent); strings escaped unless escape is false. No node at the
  // path: the empty text.
  std::u16string ToTextWide(std::u16string_view path = {}, bool indent = false, bool escape = true) const;
  // As ToTextWide, in GBK; unless stripQuotes is false, a text that begins and
  // ends with a quotation mark loses those two characters (a string value
  // comes back as its content).
  //
  // Memory: texts are written through an output buffer, and one such buffer
  // of up to 1 MiB is kept by the process between texts (one for the whole
  // process, whichever document or thread writes next; freed when the
  // library is unloaded). A fresh buffer pays for its pages one by one as the
  // text fills them; the kept one has them mapped already, so the texts the
  // plug-in writes again and again (host calls, keyboards) do not pay that
  // each time. A longer text is written into its own string once it outgrows
  // the buffer.
  std::string ToText(std::string_view path = {}, bool indent = false, bool escape = true,
                     bool stripQuotes = true) const;

  // --- Inspection -----------------------------------------------------------

  // The node's kind as an integer (JsonKind); -1 when no node is reached.
  int KindOf(std::string_view path) const;
  int KindOfWide(std::u16string_view path) const;
  // Shares the container of the node; empty for a root, a free node or no node.
  JsonDocument Parent(std::string_view path) const;
  JsonDocument ParentWide(std::u16string_view path) const;
  // Members of an object or items of an array; 0 for anything else.
  int Count(std::string_view path) const;
  int CountWide(std::u16string_view path) const;

  // --- Tree edits -----------------------------------------------------------

  // Takes the root out of the container that holds it (the document keeps it).
  void Detach();
  // Deletes one member of the object at path (the path is created first).
  // Constant time amortised wherever the member is: the member order keeps a
  // hole, compacted (linear) once holes pass a quarter of it or when the
  // order is next walked (ToText, Copy, Count, Children, an index step);
  // lookups by name leave the holes (json/member_table.h).
  bool RemoveMemberWide(std::u16string_view path, std::u16string_view name);
  bool RemoveMember(std::string_view path, std::string_view name);
  // Deletes one item of the array at path (the path is created first).
  bool RemoveItem(std::string_view path, int index);
  bool RemoveItemWide(std::u16string_view path, int index);
  // Empties the node (the path is created first): a container loses its
  // children and keeps its kind, a string loses its text, a number becomes 0
  // (its literal "0"), any other scalar gets a zero value and loses its
  // literal.
  void Empty(std::string_view path);
  void EmptyWide(std::u16string_view path);
  // Stores a deep copy of source's root as member name of the object at path.
  bool PutMember(std::string_view path, std::string_view name, const JsonDocument& source);
  bool PutMemberWide(std::u16string_view path, std::u16string_view name, const JsonDocument& source);
  // Shares the member name of the object at path.
  JsonDocument GetMember(std::string_view path, std::string_view name) const;
  JsonDocument GetMemberWide(std::u16string_view path, std::u16string_view name) const;
  // The node's member name; empty when it is no object member.
  std::u16string KeyOfWide(std::u16string_view path) const;
  std::string KeyOf(std::string_view path) const;
  // Appends a deep copy of source's root to the array at path.
  bool Append(std::string_view path, const JsonDocument& source);
  bool AppendWide(std::u16string_view path, const JsonDocument& source);
  // Inserts a deep copy of source's root at index (0..count) of the array.
  bool Insert(std::string_view path, int index, const JsonDocument& source);
  bool InsertWide(std::u16string_view path, int index, const JsonDocument& source);
  // Shares item index of an array, or the index-th member of an object.
  JsonDocument GetItem(std::string_view path, int index) const;
  JsonDocument GetItemWide(std::u16string_view path, int index) const;
  // Stores a deep copy of source's root at index of the array at path,
  // padding with nulls past the end.
  bool SetItem(std::string_view path, int index, const JsonDocument& source);
  bool SetItemWide(std::u16string_view path, int index, const JsonDocument& source);

  // --- Existence and get-or-create -----------------------------------------

  // True only for a non-empty path that leads to a node.
  bool ExistsWide(std::u16string_view path) const;
  bool Exists(std::string_view path) const;
  // Shares the node the writing walk reaches (a missing path is created as null).
  JsonDocument GetOrCreate(std::string_view path);
  JsonDocument GetOrCreateWide(std::u16string_view path);

  // --- Setters (walk for writing; the node keeps its place and name) --------

  bool SetString(std::string_view path, std::string_view value);
  bool SetStringWide(std::u16string_view path, std::u16string_view value);
  bool SetNullWide(std::u16string_view path);
  bool SetNull(std::string_view path);
  bool SetBooleanWide(std::u16string_view path, bool value);
  bool SetBoolean(std::string_view path, bool value);
  // False, changing nothing, for infinities and NaN.
  bool SetDoubleWide(std::u16string_view path, double value);
  bool SetDouble(std::string_view path, double value);
  bool SetIntegerWide(std::u16string_view path, std::int64_t value);
  bool SetInteger(std::string_view path, std::int64_t value);

  // --- Typed getters (walk for reading) -------------------------------------

  // The literal of a scalar (numbers as written, "null", "true", "false", raw
  // tokens); empty for strings, containers and no node.
  std::string GetLiteral(std::string_view path) const;
  std::u16string GetLiteralWide(std::u16string_view path) const;
  // The text of a string node; empty for every other kind.
  std::string GetString(std::string_view path) const;
  std::u16string GetStringWide(std::u16string_view path) const;
  // True only for a boolean node holding true.
  bool GetBooleanWide(std::u16string_view path) const;
  bool GetBoolean(std::string_view path) const;
  // Double value, or an integer's value as a double; 0 for every other kind.
  double GetDoubleWide(std::u16string_view path) const;
  double GetDouble(std::string_view path) const;
  // Integer value, or a double truncated toward zero; beyond the 64-bit range
  // the end of the range on the value's side (integers read through double
  // arithmetic, exact up to 2^53); 0 for every other kind.
  std::int64_t GetIntegerWide(std::u16string_view path) const;
  std::int64_t GetInteger(std::string_view path) const;

  // --- Names and children ---------------------------------------------------

  // Replaces names with the member names of the object at path, in member
  // order, and returns their number; any other node leaves names unchanged: 0.
  int MemberNamesWide(std::u16string_view path, std::vector<std::u16string>& names) const;
  int MemberNames(std::string_view path, std::vector<std::string>& names) const;
  // Replaces documents with one document per child (sharing it) of the
  // container at path; no children leaves documents unchanged: 0.
  int ChildrenWide(std::u16string_view path, std::vector<JsonDocument>& documents) const;
  int Children(std::string_view path, std::vector<JsonDocument>& documents) const;

  // --- Copying, sorting, merging -------------------------------------------

  // A new document holding a deep copy of the node (created as null first
  // when missing).
  JsonDocument CopyWide(std::u16string_view path);
  JsonDocument Copy(std::string_view path);
  // Reorders the members of the object at path by name with the platform's
  // locale-aware, case-sensitive comparison.
  bool SortMembersWide(std::u16string_view path, bool descending = false);
  bool SortMembers(std::string_view path, bool descending = false);
  // Parses text and merges it into the node at path: objects member by member
  // (members the node lacks only with addMissing), anything else replaced.
  bool MergeTextWide(std::u16string_view path, std::u16string_view text, bool decodeUnicode = false,
                     bool addMissing = false);
  bool MergeText(std::string_view path, std::string_view text, bool decodeUnicode = false, bool addMissing = false);
  // Copies every member of source's root object into the object at path.
  bool AssignMembers(std::string_view path, const JsonDocument& source);
  // Appends copies of every item of source's root array to the array at path.
  bool AppendItems(std::string_view path, const JsonDocument& source);

 private:
  explicit JsonDocument(JsonNode* adopted) : root_(adopted) {}  // takes a reference over
  static JsonDocument Adopt(JsonNode* node);                    // node's reference becomes the document's
  static JsonDocument Share(JsonNode* node);                    // adds a reference
  void SetRootOrClear(JsonNode* node);
  bool ParseInRoot(std::u16string_view text, const std::string_view* gbk, bool decodeUnicode, bool fresh);
  // The opening the edits that put in a copy of another document share: the
  // node at path (made as writing makes it) and a deep copy of source's root,
  // which put(node, copy, walk) takes in (copy.release()) or leaves to be
  // released. False when there is no node, no source or no copy.
  template <typename Put>
  bool PutCopy(std::u16string_view path, const JsonDocument& source, Put&& put);

  JsonNode* root_ = nullptr;
  JsonParseError lastParse_;
};

}  // namespace tovrel
