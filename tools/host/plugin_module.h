// The plug-in as the host sees it: a loaded DLL and its ten exports, called
// with their exact stdcall signatures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace host {

using InitFn = std::int32_t(__stdcall*)(std::int32_t, std::int32_t, const char*);
using VoidFn = void(__stdcall*)();
using VersionFn = const char*(__stdcall*)();
using Msg7Fn = std::int32_t(__stdcall*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                        const char*);
using Msg8Fn = std::int32_t(__stdcall*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                        const char*, const char*);
using Msg10Fn = std::int32_t(__stdcall*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                         const char*, const char*, const char*, const char*);

struct PluginExports {
  InitFn Init = nullptr;
  VoidFn Uninit = nullptr;
  VoidFn Setting = nullptr;
  VoidFn Enable = nullptr;
  VoidFn Disable = nullptr;
  VersionFn GetPluginVersion = nullptr;
  Msg7Fn onEventMsg = nullptr;
  Msg7Fn onFriendMsg = nullptr;
  Msg8Fn onGroupMsg = nullptr;
  Msg10Fn onGuildMsg = nullptr;
};

class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule() { Unload(); }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the DLL and finds every export by its plain name. On failure
  // `error` says what went wrong and nothing stays loaded.
  bool Load(const std::wstring& path, std::string& error);
  void Unload();

  bool loaded() const { return module_ != nullptr; }
  HMODULE handle() const { return module_; }
  const PluginExports& exports() const { return exports_; }

 private:
  HMODULE module_ = nullptr;
  PluginExports exports_;
};

}  // namespace host
