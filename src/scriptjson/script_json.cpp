// ScriptJson: every operation is a script text built from its arguments and
// evaluated by the instance's engine.
#include "scriptjson/script_json.h"

#include <atomic>
#include <cstdio>

#include <charconv>
#include <cmath>
#include <string>

#include "platform/codepage.h"
#include "scriptjson/json_check.h"
#include "scriptjson/primer_script.h"

namespace tovrel {

namespace {

// Longest time one evaluation may run before the engine stops it with a script
// error (where the engine enforces it). With the engine's user interface off,
// running out of time never asks the user anything.
constexpr std::int32_t kScriptTimeoutMilliseconds = 10000;

// The value that the JSON getters pass the serialised text through: it turns
// each protection character U+2400 back into a backslash.
constexpr std::u16string_view kUnprotect = u".replace(str_reg, '\\\\')";

constexpr std::u16string_view kToString = u"Object.prototype.toString.call(";

// E_INVALIDARG: what Parse reports for a text that the JSON check refused.
constexpr std::int32_t kNotJsonErrorNumber = static_cast<std::int32_t>(0x80070057u);

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string Decimal(std::int32_t n) { return Ascii(std::to_string(n)); }

// A number as a script literal that reads back as the same number.
std::u16string NumberLiteral(double number) {
  if (std::isnan(number)) return u"NaN";
  if (std::isinf(number)) return number < 0 ? u"-Infinity" : u"Infinity";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return Ascii(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::int32_t Truncate(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(d);
}

// The pieces of text between separators: each piece before a separator (empty
// ones included) and the rest after the last one when it is not empty.
std::vector<std::string> Split(std::u16string_view text, std::u16string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::u16string_view::npos) break;
    pieces.push_back(WideToGbk(text.substr(start, at - start)));
    start = at + separator.size();
  }
  if (start < text.size()) pieces.push_back(WideToGbk(text.substr(start)));
  return pieces;
}

bool IsJsonWhiteOnly(std::u16string_view text) {
  return text.find_first_not_of(u" \t\r\n") == std::u16string_view::npos;
}

// Describes a text refused by the JSON check as the engine describes a
// script error: the line (1-based) and column (0-based) where the check
// stopped, and that line.
void DescribeRefusal(std::u16string_view text, std::size_t offset, ScriptErrorInfo& info) {
  info = ScriptErrorInfo{};
  info.Number = kNotJsonErrorNumber;
  info.Source = "ScriptJson";
  info.Description = "not a JSON text";
  std::size_t lineStart = 0;
  std::int32_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == u'\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  std::size_t lineEnd = text.find_first_of(u"\r\n", lineStart);
  if (lineEnd == std::u16string_view::npos) lineEnd = text.size();
  info.Line = line;
  info.Column = static_cast<std::int32_t>(offset - lineStart);
  info.Text = WideToGbk(text.substr(lineStart, lineEnd - lineStart));
}

// Why there is no engine, as Parse reports it.
void DescribeMissingEngine(std::u16string_view progId, const char* step, std::int32_t code, ScriptErrorInfo& info) {
  info = ScriptErrorInfo{};
  info.Number = kNoEngineErrorNumber;
  info.Source = "ScriptJson";
  info.Description = "no script engine: " + WideToGbk(progId) + ": " + (step != nullptr ? step : "not created");
  info.HelpContext = code;
}

std::atomic<ScriptJsonDiagnostics> g_diagnostics{nullptr};
std::atomic<void*> g_diagnosticsContext{nullptr};
std::atomic<bool> g_missingEngineReported{false};

// Tells the diagnostics sink, once per setting, that an engine is missing.
void ReportMissingEngine(std::u16string_view progId, const char* step, std::int32_t code) {
  const ScriptJsonDiagnostics sink = g_diagnostics.load();
  if (sink == nullptr || g_missingEngineReported.exchange(true)) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
  sink(g_diagnosticsContext.load(), "脚本引擎 " + WideToGbk(progId) + " 不可用（" + step + "，错误码 0x" + hex +
                                        "），依赖它的功能无法使用；群发不受影响");
}

}  // namespace

void SetScriptJsonDiagnostics(ScriptJsonDiagnostics sink, void* context) {
  g_diagnostics.store(nullptr);
  g_diagnosticsContext.store(context);
  g_missingEngineReported.store(false);
  g_diagnostics.store(sink);
}

ScriptJson::ScriptJson(std::string variableName, std::u16string progId)
    : variableName_(std::move(variableName)), name_(GbkToWide(variableName_)), progId_(std::move(progId)) {}

ScriptJson::~ScriptJson() {
  engine_ = ScriptEngine();  // the engine goes before the apartment
  if (holdsCom_) EndComForThread();
}

std::unique_ptr<ScriptJson> NewScriptJson() {
  std::unique_ptr<ScriptJson> json(new ScriptJson("da", std::u16string(kScriptControlProgId)));
  json->Initialize();
  return json;
}

std::unique_ptr<ScriptJson> ScriptJson::Clone() const {
  std::unique_ptr<ScriptJson> clone(new ScriptJson(variableName_, progId_));
  clone->holdsCom_ = BeginComForThread();
  clone->engine_ = engine_;
  return clone;
}

void ScriptJson::Initialize() {
  if (!holdsCom_) holdsCom_ = BeginComForThread();
  engine_ = ScriptEngine();
  engineFailure_ = nullptr;
  std::int32_t code = 0;
  ScriptEngine engine = ScriptEngine::Create(progId_, &code);
  auto fail = [&](const char* step) {
    engineFailure_ = step;
    engineFailureCode_ = code;
    ReportMissingEngine(progId_, step, code);
  };
  if (engine.empty()) return fail("the component could not be created");
  // The safe subset must be on before the language is chosen; an engine that
  // refuses it is not used at all.
  if (!engine.SetUseSafeSubset(true)) return fail("the engine refused its safe subset");
  engine.SetAllowUI(false);
  engine.SetTimeout(kScriptTimeoutMilliseconds);
  if (!engine.SetLanguage(u"JavaScript") || !engine.AddCode(detail::kPrimerScript)) {
    return fail("the engine refused the language or its primer");
  }
  engine.Eval(u"var " + name_ + u" = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, 'g')");
  engine_ = std::move(engine);
}

bool ScriptJson::Parse(std::string_view text, bool asExpression, ScriptErrorInfo* errorInfo, bool captureError) {
  return Load(GbkToWide(text), asExpression, errorInfo, captureError);
}

bool ScriptJson::Load(const std::u16string& text, bool asExpression, ScriptErrorInfo* errorInfo, bool captureError) {
  if (!engine_.empty()) Initialize();
  if (engine_.empty()) {
    if (captureError && errorInfo != nullptr)
      DescribeMissingEngine(progId_, engineFailure_, engineFailureCode_, *errorInfo);
    return false;
  }
  engine_.Eval(u"var " + name_ + u" = null");

  // The eval form runs only JSON. eval() of a JSON string evaluates the
  // string's content once more, so that content must be JSON as well.
  detail::JsonCheck check;
  std::u16string checked;
  bool refused = false;
  if (!asExpression && !IsJsonWhiteOnly(text)) {
    check = detail::CheckJsonText(text);
    checked = text;
    if (check.ok && check.isString) {
      checked = std::move(check.stringValue);
      check = detail::CheckJsonText(checked);
    }
    refused = !check.ok;
  }
  if (asExpression) {
    engine_.AddCode(u"var " + name_ + u" = " + text);
  } else if (!refused) {
    engine_.AddCode(u"var " + name_ + u" = eval(" + text + u")");
  }

  if (captureError && errorInfo != nullptr) {
    if (refused) {
      DescribeRefusal(checked, check.errorOffset, *errorInfo);
    } else {
      ScriptErrorFields fields;
      engine_.ReadError(fields);
      errorInfo->Number = fields.number;
      errorInfo->Source = WideToGbk(fields.source);
      errorInfo->Description = WideToGbk(fields.description);
      errorInfo->HelpFile = WideToGbk(fields.helpFile);
      errorInfo->HelpContext = fields.helpContext;
      errorInfo->Text = WideToGbk(fields.text);
      errorInfo->Line = fields.line;
      errorInfo->Column = fields.column;
    }
  }
  return Logical(name_ + u" != null");
}

bool ScriptJson::Reset() { return Logical(name_ + u" = {}"); }

std::string ScriptJson::ToText() { return Text(u"JSON.stringify(" + name_ + u")" + std::u16string(kUnprotect)); }

bool ScriptJson::QualifyPath(std::string& path) {
  if (path.compare(0, variableName_.size(), variableName_) == 0 && Logical(GbkToWide(path) + u" != null")) {
    return true;
  }
  if (path.empty()) {
    path = variableName_;
  } else if (path[0] == '[') {
    path = variableName_ + path;
  } else {
    path = variableName_ + "." + path;
  }
  return Logical(GbkToWide(path) + u" != null");
}

std::u16string ScriptJson::Qualified(std::string_view path, bool* exists) {
  std::string copy(path);
  const bool found = QualifyPath(copy);
  if (exists != nullptr) *exists = found;
  return GbkToWide(copy);
}

// A quoted script string that the engine decodes into exactly value, with each
// backslash then replaced by the protection character.
std::u16string ScriptJson::StringLiteral(std::string_view value) const {
  const std::u16string wide = GbkToWide(value);
  std::u16string out = u"'";
  out.reserve(wide.size() + 40);
  for (char16_t c : wide) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\'': out += u"\\'"; break;
      case u'"': out += u"\\\""; break;
      case u'\r': out += u"\\r"; break;
      case u'\n': out += u"\\n"; break;
      default: out.push_back(c);
    }
  }
  out += u"'.replace(/\\\\/g, str_Code)";
  return out;
}

std::u16string ScriptJson::ValueScript(std::string_view value, bool valueIsJson) const {
  return valueIsJson ? GbkToWide(value) : StringLiteral(value);
}

bool ScriptJson::SetText(std::string_view path, std::string_view value, bool valueIsJson) {
  bool exists = false;
  const std::u16string e = Qualified(path, &exists);
  if (!valueIsJson) return Logical(e + u" = " + StringLiteral(value));
  const std::u16string v = GbkToWide(value);
  if (exists && WideText(std::u16string(kToString) + e + u")") == u"[object Object]") {
    return Logical(e + u" = get__extend(" + e + u", " + (value.empty() ? std::u16string(u"{}") : v) + u")");
  }
  return Logical(e + u" = eval(" + v + u")");
}

bool ScriptJson::SetExpression(std::string_view path, std::string_view expression) {
  return Logical(Qualified(path) + u" = eval(" + GbkToWide(expression) + u")");
}

bool ScriptJson::Exists(std::string_view path) {
  bool exists = false;
  Qualified(path, &exists);
  return exists;
}

ScriptKind ScriptJson::KindOf(std::string_view path) {
  const std::u16string e = Qualified(path);
  if (Logical(e + u" == null")) return kScriptMissing;
  const std::u16string tag = WideText(std::u16string(kToString) + e + u")");
  if (tag == u"[object String]") return kScriptString;
  if (tag == u"[object Array]") return kScriptArray;
  if (tag == u"[object Object]") return kScriptObject;
  if (tag == u"[object Number]") return kScriptNumber;
  if (tag == u"[object Boolean]") return kScriptBoolean;
  return kScriptOther;
}

std::string ScriptJson::GetText(std::string_view path, bool asJson) {
  const std::u16string e = Qualified(path);
  if (asJson) return Text(u"JSON.stringify(" + e + u")" + std::u16string(kUnprotect));
  return Text(e + u".toString()" + std::u16string(kUnprotect));
}

std::int32_t ScriptJson::MemberNames(std::vector<std::string>& names, std::string_view path) {
  names = Split(WideText(u"get__name_All(" + Qualified(path) + u")"), u"\r\n");
  return static_cast<std::int32_t>(names.size());
}

std::int32_t ScriptJson::ArraySize(std::string_view path) {
  return Truncate(Number(u"get__count(" + Qualified(path) + u")"));
}

// A new document (same variable name and component) loaded, in the eval form,
// with the JSON text of expression in this document.
std::unique_ptr<ScriptJson> ScriptJson::DocumentFromJsonOf(const std::u16string& expression) {
  // Kept in UTF-16 on the way: characters that GBK lacks survive.
  const std::u16string text = WideText(u"JSON.stringify(" + expression + u")" + std::u16string(kUnprotect));
  std::unique_ptr<ScriptJson> document(new ScriptJson(variableName_, progId_));
  document->Initialize();
  document->Load(text, false, nullptr, false);
  return document;
}

std::unique_ptr<ScriptJson> ScriptJson::GetDocument(std::string_view path) {
  return DocumentFromJsonOf(Qualified(path));
}

bool ScriptJson::AddElement(std::string_view value, std::string_view path, bool valueIsJson, bool atFront) {
  const std::u16string e = Qualified(path);
  return Logical(u"if (" + std::u16string(kToString) + e + u") != '[object Array]') { " + e + u" = new Array() } " + e +
                 (atFront ? u".unshift(" : u".push(") + ValueScript(value, valueIsJson) + u")");
}

std::unique_ptr<ScriptJson> ScriptJson::GetElementDocument(std::int32_t index, std::string_view path) {
  return DocumentFromJsonOf(Qualified(path) + u"[" + Decimal(index) + u"]");
}

std::string ScriptJson::GetElementText(std::int32_t index, std::string_view path, bool asJson) {
  const std::u16string element = Qualified(path) + u"[" + Decimal(index) + u"]";
  if (asJson) return Text(u"JSON.stringify(" + element + u")" + std::u16string(kUnprotect));
  return Text(element + std::u16string(kUnprotect));
}

bool ScriptJson::SetElement(std::int32_t index, std::string_view path, std::string_view value, bool valueIsJson) {
  return Logical(Qualified(path) + u"[" + Decimal(index) + u"] = " + ValueScript(value, valueIsJson));
}

bool ScriptJson::RemoveElement(std::int32_t index, std::string_view path) {
  return Logical(Qualified(path) + u".splice(" + Decimal(index) + u", 1)");
}

bool ScriptJson::RemoveMember(std::string_view path) { return Logical(u"delete " + Qualified(path)); }

bool ScriptJson::SetNumber(std::string_view path, double number) {
  return Logical(Qualified(path) + u" = " + NumberLiteral(number));
}

double ScriptJson::GetNumber(std::string_view path) { return Number(Qualified(path)); }

std::string ScriptJson::GetJson(std::string_view path) { return GetText(path, true); }

ScriptEngine ScriptJson::GetEngine() const { return engine_; }

std::int32_t ScriptJson::LeafValues(std::vector<std::string>& values, std::string_view path, bool recursive) {
  const std::u16string e = Qualified(path);
  engine_.Eval(u"var str_all = new Array()");
  engine_.Eval(u"get__nodeValue(" + e + (recursive ? u", true)" : u", false)"));
  values = Split(WideText(u"str_all.join('" + std::u16string(kLeafValueSeparator) + u"')"), kLeafValueSeparator);
  return static_cast<std::int32_t>(values.size());
}

bool ScriptJson::Logical(const std::u16string& code) {
  bool value = false;
  engine_.EvalLogical(code, value);
  return value;
}

std::u16string ScriptJson::WideText(const std::u16string& code) {
  std::u16string value;
  engine_.EvalText(code, value);
  return value;
}

std::string ScriptJson::Text(const std::u16string& code) { return WideToGbk(WideText(code)); }

double ScriptJson::Number(const std::u16string& code) {
  double value = 0;
  engine_.EvalNumber(code, value);
  return value;
}

}  // namespace tovrel
