// A JavaScript engine: the system's script-control COM component
// ("MSScriptControl.ScriptControl") driven through IDispatch.
//
// ScriptEngine is a counted reference to one engine object: copying adds a
// reference, destroying releases one, and the engine goes with its last
// reference. An empty ScriptEngine (default-constructed, or a failed Create)
// fails every call.
//
// Texts cross as UTF-16. Code that contains a NUL character is refused (the
// engine would see it cut short at the NUL).
//
// Thread contract: the engine lives in the single-threaded COM apartment of the
// thread that created it. That thread, and only that thread, may use, copy or
// release the references to it. Engines of different threads are independent
// and may run at the same time. The calling thread must hold a COM
// initialisation (BeginComForThread) for as long as it holds references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tovrel {

// The ProgID of the component that the documents use.
inline constexpr std::u16string_view kScriptControlProgId = u"MSScriptControl.ScriptControl";

// Initialises COM once more for the calling thread, in a single-threaded
// apartment. True when the thread now holds one more initialisation, which
// EndComForThread must end; false when COM refused (the thread is already in
// the multithreaded apartment, or COM is unusable): then there is nothing to end.
bool BeginComForThread();

// Ends one initialisation that BeginComForThread reported as taken.
void EndComForThread();

// The eight properties of the engine's Error object, which describe the last
// script error ("Number" 0 and empty texts when there was none).
struct ScriptErrorFields {
  std::int32_t number = 0;
  std::u16string source;
  std::u16string description;
  std::u16string helpFile;
  std::int32_t helpContext = 0;
  std::u16string text;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

class ScriptEngine {
 public:
  ScriptEngine() = default;

  // Creates the component registered under progId in the calling thread's
  // apartment. Returns an empty engine when the ProgID is unknown or the
  // component cannot be created; `failure`, when given, then receives the
  // system's error code (an HRESULT). The engine has no language yet.
  static ScriptEngine Create(std::u16string_view progId, std::int32_t* failure = nullptr);

  bool empty() const { return impl_ == nullptr; }

  // Properties. Each returns false when the engine refused the value (or is
  // empty). UseSafeSubset must be set before Language to take effect.
  bool SetUseSafeSubset(bool on);
  bool SetAllowUI(bool on);
  bool SetTimeout(std::int32_t milliseconds);  // -1: no limit
  bool SetLanguage(std::u16string_view language);

  // Runs code as global code of the engine. False on a script error.
  bool AddCode(std::u16string_view code);

  // Evaluates code (an expression, or statements, whose last value counts).
  // False on a script error, with the out value left at its empty form.
  bool Eval(std::u16string_view code);  // the value is discarded
  // As text: strings as they are, booleans as true/false, numbers in the
  // invariant locale, undefined and null as the empty text.
  bool EvalText(std::u16string_view code, std::u16string& out);
  // As number: numbers as they are, booleans as 1/0, other values by the
  // system's variant conversion (0 when it has none).
  bool EvalNumber(std::u16string_view code, double& out);
  // As logical: by the system's variant conversion (false when it has none).
  bool EvalLogical(std::u16string_view code, bool& out);

  // Reads the Error object's eight properties. False when it cannot be read.
  bool ReadError(ScriptErrorFields& out) const;

  // A new counted reference to the component's IDispatch interface, for code
  // that drives it directly; the caller releases it (IUnknown::Release).
  // Null for an empty engine.
  void* NewDispatchReference() const;

  struct Impl;

 private:
  explicit ScriptEngine(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace tovrel
