/*
 * Loads a plug-in DLL and resolves its exports into a table of typed function pointers. Loading is
 * all or nothing: one missing export unloads the DLL again and clears the table.
 */
#include "plugin_module.h"

namespace host {
namespace {

template <typename Fn>
bool Find(HMODULE module, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  // Missing names are collected rather than ending the search, giving for example "Setting,
  // onGuildMsg".
  if (fn == nullptr) {
    if (!error.empty()) error += ", ";
    error += name;
  }
  return fn != nullptr;
}

}  // namespace

bool PluginModule::Load(const std::wstring& path, std::string& error) {
  // Drops a module loaded earlier, so an object can be loaded again without leaking a handle.
  Unload();
  error.clear();
  module_ = LoadLibraryW(path.c_str());
  if (module_ == nullptr) {
    error = "cannot load the plug-in (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bool ok = true;
  // &= does not short-circuit, so every export is looked up and the error lists all that are
  // missing.
  ok &= Find(module_, "Init", exports_.Init, error);
  ok &= Find(module_, "Uninit", exports_.Uninit, error);
  ok &= Find(module_, "Setting", exports_.Setting, error);
  ok &= Find(module_, "Enable", exports_.Enable, error);
  ok &= Find(module_, "Disable", exports_.Disable, error);
  ok &= Find(module_, "GetPluginVersion", exports_.GetPluginVersion, error);
  ok &= Find(module_, "onEventMsg", exports_.onEventMsg, error);
  ok &= Find(module_, "onFriendMsg", exports_.onFriendMsg, error);
  ok &= Find(module_, "onGroupMsg", exports_.onGroupMsg, error);
  ok &= Find(module_, "onGuildMsg", exports_.onGuildMsg, error);
  if (!ok) {
    error = "missing exports: " + error;
    Unload();
  }
  return ok;
}

void PluginModule::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  exports_ = PluginExports{};
}

}  // namespace host
