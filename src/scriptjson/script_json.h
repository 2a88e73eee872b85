// ScriptJson: a JSON document kept in the system's script engine, one global
// variable ("da"), addressed by script expressions relative to it
// (message, data.list[0].id, [2]; the empty path is the whole document). Each
// operation has the engine evaluate a short script made from its arguments,
// over the primer script (primer.js). Texts are GBK; characters GBK lacks come
// back as '?'.
//
// Failures are results: a script error gives that operation its empty result
// (empty text, 0, false, no names) and leaves engine and document usable.
// Without an engine every operation gives its empty result, KindOf -1, and
// Parse with captureError says why (kNoEngineErrorNumber).
//
// What runs as script: the paths (the program's own texts: never build one
// from outside input) and the values of the JSON forms of SetText, SetElement
// and AddElement. Parse in its eval form takes outside text only after a strict
// JSON check; Parse with asExpression and SetExpression run their text by
// design. The engine's safe subset is on, so no text can create file or shell
// objects.
//
// Thread contract: an instance, its clones and every GetEngine reference
// belong to the creating thread (the engine lives in its single-threaded COM
// apartment); each thread makes its own with NewScriptJson. Each instance
// holds one COM initialisation of its thread from its first Initialize (or
// Clone) until it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_engine.h"

namespace tovrel {

// The engine's last script error, as Parse reports it. Texts are GBK.
struct ScriptErrorInfo {
  std::int32_t Number = 0;
  std::string Source;
  std::string Description;
  std::string HelpFile;
  std::int32_t HelpContext = 0;
  std::string Text;  // the offending source text
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};

// What KindOf finds at a path. There is no code 3.
enum ScriptKind : std::int32_t {
  kScriptMissing = 0,  // missing, undefined or null
  kScriptBoolean = 1,
  kScriptNumber = 2,
  kScriptObject = 4,
  kScriptArray = 5,
  kScriptString = 6,
  kScriptOther = -1,  // function, date, regular expression, or a path that cannot be evaluated
};

// Parse's error number when the instance has no engine (E_FAIL's code).
inline constexpr std::int32_t kNoEngineErrorNumber = static_cast<std::int32_t>(0x80004005u);

// Where a program hears that an engine could not be created: called once per
// setting (not per instance), with a GBK line saying so and why, on the
// thread that tried. Null: nobody hears. The sink must stay callable until it
// is set again.
using ScriptJsonDiagnostics = void (*)(void* context, const std::string& line);
void SetScriptJsonDiagnostics(ScriptJsonDiagnostics sink, void* context);

// Separator of the values that LeafValues collects from the engine.
inline constexpr std::u16string_view kLeafValueSeparator = u"[2020年7月20日20时0分0秒]";

namespace detail {
struct ScriptJsonTestAccess;  // defined by the tests only: engines from other ProgIDs
}  // namespace detail

class ScriptJson {
 public:
  // Destroy: releases this instance's reference to the engine and ends the COM
  // initialisation it holds.
  ~ScriptJson();
  ScriptJson(const ScriptJson&) = delete;
  ScriptJson& operator=(const ScriptJson&) = delete;

  // A second instance on the same engine: both read and write one document
  // until one of them parses. Takes its own COM initialisation.
  std::unique_ptr<ScriptJson> Clone() const;

  // Creates and primes a new engine (replacing any previous one) whose document
  // is {}. On failure the instance has no engine.
  void Initialize();

  // Loads text into a fresh engine; the previous document is gone for this
  // instance (clones keep the old engine). True when the loaded value is
  // neither null nor undefined.
  //
  // Eval form (asExpression false): the text must be one JSON text, checked
  // before anything is evaluated; a text that fails the check loads nothing (the
  // document is null) and the result is false. A JSON string holding a JSON
  // text loads as the value of that inner text, which must pass the check too.
  // An empty (or all-white-space) text loads undefined.
  //
  // asExpression true: EVALUATES THE TEXT AS SCRIPT, BY DESIGN. The document
  // becomes the value of the text as an expression. Never pass outside input.
  //
  // With captureError, errorInfo (when given) receives the engine's error
  // properties after the load: Number 0 and empty texts when it went well. A
  // text refused by the JSON check reports Number E_INVALIDARG (0x80070057),
  // Source "ScriptJson", and Line and Column (1-based line, 0-based column) of
  // the place where the check stopped, with that line as Text.
  bool Parse(std::string_view text, bool asExpression = false, ScriptErrorInfo* errorInfo = nullptr,
             bool captureError = false);

  // The document becomes {}.
  bool Reset();

  // The whole document as compact JSON text.
  std::string ToText();

  // Text form: stores value as a string at path, exactly as given. Inside the
  // engine each backslash is kept as U+2400, which the JSON getters turn back
  // into a backslash after serialising: escape sequences written in the text
  // reach the JSON text as written.
  // JSON form (valueIsJson): merges the value into the object at path (an empty
  // value stands for {}), or, where no object stands, assigns it. The value is
  // evaluated as script. Neither form creates missing containers.
  bool SetText(std::string_view path, std::string_view value, bool valueIsJson = false);

  // EVALUATES expression AS SCRIPT, BY DESIGN: path = eval(expression). Never
  // pass outside input.
  bool SetExpression(std::string_view path, std::string_view expression);

  // Makes path a full expression: unchanged when it begins with the variable
  // name and names an existing value; otherwise the variable name, plus "." and
  // the path unless the path is empty or begins with "[". True when the value
  // at the result is neither null nor undefined. Paths for new members must be
  // relative.
  bool QualifyPath(std::string& path);

  // True when the value at path is neither null nor undefined.
  bool Exists(std::string_view path);

  ScriptKind KindOf(std::string_view path);

  // The value at path: as text (numbers in decimal, booleans true/false, objects
  // as [object Object], arrays with their elements joined by commas, null or a
  // missing value as the empty text), or asJson as compact JSON text.
  std::string GetText(std::string_view path, bool asJson = false);

  // Replaces names by the member names of the object at path (enumeration
  // order, function members left out) and returns their number. Arrays,
  // scalars and missing values have none.
  std::int32_t MemberNames(std::vector<std::string>& names, std::string_view path);

  // The element count of the array at path; 0 for anything else.
  std::int32_t ArraySize(std::string_view path);

  // The value at path as a document of its own, in an engine of its own:
  // changes to either do not reach the other.
  std::unique_ptr<ScriptJson> GetDocument(std::string_view path);

  // Appends (or, atFront, prepends) value to the array at path; a value that
  // is not an array, or a missing member, becomes a new empty array first.
  // value is written as in SetElement.
  bool AddElement(std::string_view value, std::string_view path, bool valueIsJson = false, bool atFront = false);

  // The element at index of the array at path as a document of its own.
  std::unique_ptr<ScriptJson> GetElementDocument(std::int32_t index, std::string_view path);

  // The element at index as compact JSON text (asJson), or, when it is a
  // string, as that text; any other element gives the empty text.
  std::string GetElementText(std::int32_t index, std::string_view path, bool asJson = false);

  // path[index] = value. valueIsJson: the value is evaluated as script;
  // otherwise it is stored as a string exactly as SetText stores text.
  bool SetElement(std::int32_t index, std::string_view path, std::string_view value, bool valueIsJson = false);

  // Removes one element and closes the gap; an index past the end changes nothing.
  bool RemoveElement(std::int32_t index, std::string_view path);

  // Deletes the member; true when it is gone afterwards.
  bool RemoveMember(std::string_view path);

  bool SetNumber(std::string_view path, double number);
  double GetNumber(std::string_view path);

  // Same as GetText with asJson.
  std::string GetJson(std::string_view path);

  // A new counted reference to this instance's engine (empty when it has none).
  ScriptEngine GetEngine() const;

  // Replaces values by the strings, numbers and booleans held by the object or
  // array at path, depth first in enumeration order (with recursive, also those
  // of nested containers, each in its place) and returns their number. A value
  // that contains kLeafValueSeparator comes back as two values; a backslash
  // stored by SetText comes back as '?'.
  std::int32_t LeafValues(std::vector<std::string>& values, std::string_view path, bool recursive = false);

  const std::string& variableName() const { return variableName_; }

 private:
  friend std::unique_ptr<ScriptJson> NewScriptJson();
  friend struct detail::ScriptJsonTestAccess;

  ScriptJson(std::string variableName, std::u16string progId);

  bool Load(const std::u16string& text, bool asExpression, ScriptErrorInfo* errorInfo, bool captureError);
  // The path qualified as QualifyPath does, in UTF-16.
  std::u16string Qualified(std::string_view path, bool* exists = nullptr);
  std::u16string StringLiteral(std::string_view value) const;
  std::u16string ValueScript(std::string_view value, bool valueIsJson) const;

  bool Logical(const std::u16string& code);
  std::string Text(const std::u16string& code);
  std::u16string WideText(const std::u16string& code);
  double Number(const std::u16string& code);
  std::unique_ptr<ScriptJson> DocumentFromJsonOf(const std::u16string& expression);

  std::string variableName_;
  std::u16string name_;  // variableName_ in UTF-16
  ScriptEngine engine_;
  std::u16string progId_;
  bool holdsCom_ = false;
  // Why the last Initialize left no engine: the step and the system's code.
  const char* engineFailure_ = nullptr;
  std::int32_t engineFailureCode_ = 0;
};

// A new instance: variable "da", a new primed engine, document {}.
std::unique_ptr<ScriptJson> NewScriptJson();

}  // namespace tovrel
