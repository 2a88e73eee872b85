// The script-control component through IDispatch: late-bound calls by name,
// with the dispatch identifiers looked up once per engine.
#include "platform/script_engine.h"

#include <windows.h>

#include <ole2.h>
#include <oleauto.h>

#include <array>

namespace tovrel {

namespace {

// Names of the component's members that the engine uses, in the order of the
// identifier cache.
enum Member { kLanguage, kUseSafeSubset, kAllowUI, kTimeout, kAddCode, kEval, kError, kMemberCount };
// Indexed by Member, so both lists must change together; otherwise a call would reach the wrong
// member.
constexpr std::array<const wchar_t*, kMemberCount> kMemberNames = {
    L"Language", L"UseSafeSubset", L"AllowUI", L"Timeout", L"AddCode", L"Eval", L"Error"};

// Owns one VARIANT.
class Variant {
 public:
  // VariantClear reads the type tag, so the value must be initialised even if nothing is ever
  // stored in it.
  Variant() { VariantInit(&v_); }
  ~Variant() { VariantClear(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &v_; }
  const VARIANT& operator*() const { return v_; }

 private:
  VARIANT v_;
};

// A BSTR made from UTF-16 text, freed at scope end.
class Bstr {
 public:
  // The explicit length means the text needs no terminator. get() is null when the allocation
  // failed.
  explicit Bstr(std::u16string_view text)
      : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }

 private:
  BSTR b_;
};

// Invoke leaves these strings to its caller to free. Those it did not set are null, which
// SysFreeString accepts.
void ClearExcepInfo(EXCEPINFO& e) {
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrHelpFile);
}

// One late-bound call. args are in the caller's order (IDispatch wants them
// reversed; every call here has at most one).
HRESULT Call(IDispatch* dispatch, DISPID id, WORD flags, VARIANT* arg, VARIANT* result) {
  DISPPARAMS params{};
  DISPID putId = DISPID_PROPERTYPUT;
  if (arg != nullptr) {
    params.rgvarg = arg;
    params.cArgs = 1;
  }
  if (flags & DISPATCH_PROPERTYPUT) {
    // Automation requires the new value of a property put to be a named argument with this
    // identifier.
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep{};
  UINT argError = 0;
  const HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argError);
  // The exception's details are dropped here; script errors are read afterwards through ReadError.
  ClearExcepInfo(excep);
  return hr;
}

// Looks the name up on each call: the identifiers cached in Impl belong to the engine's object,
// not to the Error object read here.
HRESULT GetProperty(IDispatch* dispatch, const wchar_t* name, VARIANT* result) {
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  return Call(dispatch, id, DISPATCH_PROPERTYGET, nullptr, result);
}

bool HasNul(std::u16string_view code) { return code.find(u'\0') != std::u16string_view::npos; }

// Goes through double so that values above the signed range survive. What has no numeric form, or
// lies outside both ranges, gives 0.
std::int32_t ToInt32(const VARIANT& v) {
  VARIANT out;
  VariantInit(&out);
  std::int32_t value = 0;
  if (SUCCEEDED(VariantChangeTypeEx(&out, const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_R8))) {
    const double d = out.dblVal;
    // Truncated; an HRESULT read as unsigned keeps its 32 bits.
    if (d >= -2147483648.0 && d <= 2147483647.0) {
      value = static_cast<std::int32_t>(d);
    } else if (d > 0 && d <= 4294967295.0) {
      // For example 2148140010 (0x800A03EA) becomes -2146827286, the same 32 bits read as signed.
      value = static_cast<std::int32_t>(static_cast<std::uint32_t>(d));
    }
  }
  VariantClear(&out);
  return value;
}

std::u16string ToText(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR:
      // The stored length is used, so a NUL inside the string does not cut it. A null BSTR is a
      // valid empty string.
      return v.bstrVal == nullptr
                 ? std::u16string()
                 : std::u16string(reinterpret_cast<const char16_t*>(v.bstrVal), SysStringLen(v.bstrVal));
    case VT_EMPTY:
    case VT_NULL: return {};
    // Handled before the general conversion, which would write a true value as "-1".
    case VT_BOOL: return v.boolVal != VARIANT_FALSE ? u"true" : u"false";
    default: break;
  }
  // The invariant locale keeps the decimal point: 1.5 is "1.5" whatever the user's settings. A
  // value without a text form gives empty text.
  VARIANT out;
  VariantInit(&out);
  std::u16string text;
  if (SUCCEEDED(VariantChangeTypeEx(&out, const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_BSTR)) &&
      out.bstrVal != nullptr) {
    text.assign(reinterpret_cast<const char16_t*>(out.bstrVal), SysStringLen(out.bstrVal));
  }
  VariantClear(&out);
  return text;
}

}  // namespace

// Shared by all copies of a ScriptEngine. It owns one reference to the component, released when
// the last copy goes.
struct ScriptEngine::Impl {
  IDispatch* dispatch = nullptr;
  std::array<DISPID, kMemberCount> ids{};
  // ids[m] means something only where known[m] is true; 0 is itself a possible identifier, so it
  // cannot mark a gap.
  std::array<bool, kMemberCount> known{};

  ~Impl() {
    if (dispatch != nullptr) dispatch->Release();
  }

  // Asks the component on first use and answers from the cache later. A failed lookup is not
  // remembered, so the next call tries again.
  bool Id(Member m, DISPID& id) {
    if (!known[m]) {
      LPOLESTR name = const_cast<LPOLESTR>(kMemberNames[m]);
      if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &ids[m]))) return false;
      known[m] = true;
    }
    id = ids[m];
    return true;
  }

  // Only borrows the value; the caller still owns any string in it.
  bool Put(Member m, VARIANT& value) {
    DISPID id;
    return Id(m, id) && SUCCEEDED(Call(dispatch, id, DISPATCH_PROPERTYPUT, &value, nullptr));
  }

  bool Method(Member m, std::u16string_view text, VARIANT* result) {
    if (HasNul(text)) return false;
    DISPID id;
    if (!Id(m, id)) return false;
    Bstr code(text);
    // Tells a failed allocation from empty code, which is allowed.
    if (code.get() == nullptr && !text.empty()) return false;
    // A plain VARIANT, not the owning Variant: the string belongs to `code`, and clearing both
    // would free it twice.
    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = code.get();
    return SUCCEEDED(Call(dispatch, id, DISPATCH_METHOD, &arg, result));
  }
};

bool BeginComForThread() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE means COM was already initialised on this thread. It still counts as one more
  // initialisation and needs its own EndComForThread.
  return hr == S_OK || hr == S_FALSE;
}

void EndComForThread() { CoUninitialize(); }

ScriptEngine ScriptEngine::Create(std::u16string_view progId, std::int32_t* failure) {
  auto fail = [failure](HRESULT code) {
    if (failure != nullptr) *failure = static_cast<std::int32_t>(code);
    return ScriptEngine();
  };
  if (HasNul(progId)) return fail(E_INVALIDARG);
  const std::wstring name(progId.begin(), progId.end());
  CLSID clsid;
  HRESULT result = CLSIDFromProgID(name.c_str(), &clsid);
  if (FAILED(result)) return fail(result);
  IDispatch* dispatch = nullptr;
  result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  // Success with a null pointer is reported as E_NOINTERFACE, so `failure` does not receive a
  // success code with an empty engine.
  if (FAILED(result) || dispatch == nullptr) return fail(FAILED(result) ? result : E_NOINTERFACE);
  auto impl = std::make_shared<Impl>();
  // Takes over the reference that CoCreateInstance returned, hence no AddRef.
  impl->dispatch = dispatch;
  return ScriptEngine(std::move(impl));
}

bool ScriptEngine::SetUseSafeSubset(bool on) {
  if (!impl_) return false;
  VARIANT v;
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, so the bool is mapped and not cast.
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return impl_->Put(kUseSafeSubset, v);
}

bool ScriptEngine::SetAllowUI(bool on) {
  if (!impl_) return false;
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return impl_->Put(kAllowUI, v);
}

bool ScriptEngine::SetTimeout(std::int32_t milliseconds) {
  if (!impl_) return false;
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = milliseconds;
  return impl_->Put(kTimeout, v);
}

bool ScriptEngine::SetLanguage(std::u16string_view language) {
  if (!impl_ || HasNul(language)) return false;
  Bstr name(language);
  VARIANT v;
  v.vt = VT_BSTR;
  // Borrowed from `name`, which must live until Put returns.
  v.bstrVal = name.get();
  return impl_->Put(kLanguage, v);
}

bool ScriptEngine::AddCode(std::u16string_view code) { return impl_ && impl_->Method(kAddCode, code, nullptr); }

bool ScriptEngine::Eval(std::u16string_view code) {
  // Receives the value only so that its destructor releases it, be it a string or an object.
  Variant result;
  return impl_ && impl_->Method(kEval, code, result.get());
}

bool ScriptEngine::EvalText(std::u16string_view code, std::u16string& out) {
  out.clear();
  Variant result;
  if (!impl_ || !impl_->Method(kEval, code, result.get())) return false;
  out = ToText(*result);
  return true;
}

// True means that the code ran, not that its value was numeric: an inconvertible value leaves 0
// and still returns true.
bool ScriptEngine::EvalNumber(std::u16string_view code, double& out) {
  out = 0;
  Variant result;
  if (!impl_ || !impl_->Method(kEval, code, result.get())) return false;
  const VARIANT& v = *result;
  if (v.vt == VT_BOOL) {
    // The system's conversion would turn true into -1.
    out = v.boolVal != VARIANT_FALSE ? 1 : 0;
    return true;
  }
  Variant converted;
  if (SUCCEEDED(VariantChangeTypeEx(converted.get(), const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_R8))) {
    out = (*converted).dblVal;
  }
  return true;
}

// As in EvalNumber, an inconvertible value counts as success with the default, here false. A
// number is true unless it is 0.
bool ScriptEngine::EvalLogical(std::u16string_view code, bool& out) {
  out = false;
  Variant result;
  if (!impl_ || !impl_->Method(kEval, code, result.get())) return false;
  const VARIANT& v = *result;
  if (v.vt == VT_BOOL) {
    out = v.boolVal != VARIANT_FALSE;
    return true;
  }
  Variant converted;
  if (SUCCEEDED(VariantChangeTypeEx(converted.get(), const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_BOOL))) {
    out = (*converted).boolVal != VARIANT_FALSE;
  }
  return true;
}

// Fetches the Error object, then its properties one by one. A property that cannot be read makes
// the result false but does not stop the rest, so `out` may be partly filled.
bool ScriptEngine::ReadError(ScriptErrorFields& out) const {
  out = ScriptErrorFields{};
  if (!impl_) return false;
  DISPID id;
  Variant error;
  if (!impl_->Id(kError, id) || FAILED(Call(impl_->dispatch, id, DISPATCH_PROPERTYGET, nullptr, error.get())) ||
      (*error).vt != VT_DISPATCH || (*error).pdispVal == nullptr) {
    return false;
  }
  // Borrowed from `error`, which holds the reference until the function returns.
  IDispatch* e = (*error).pdispVal;
  bool ok = true;
  auto number = [&](const wchar_t* name, std::int32_t& field) {
    Variant v;
    if (SUCCEEDED(GetProperty(e, name, v.get())))
      field = ToInt32(*v);
    else
      ok = false;
  };
  auto text = [&](const wchar_t* name, std::u16string& field) {
    Variant v;
    if (SUCCEEDED(GetProperty(e, name, v.get())))
      field = ToText(*v);
    else
      ok = false;
  };
  number(L"Number", out.number);
  text(L"Source", out.source);
  text(L"Description", out.description);
  text(L"HelpFile", out.helpFile);
  number(L"HelpContext", out.helpContext);
  text(L"Text", out.text);
  number(L"Line", out.line);
  number(L"Column", out.column);
  return ok;
}

void* ScriptEngine::NewDispatchReference() const {
  if (!impl_) return nullptr;
  // The added reference is the caller's own, so the component can outlive this engine and its
  // copies.
  impl_->dispatch->AddRef();
  return impl_->dispatch;
}

}  // namespace tovrel
