// The substitute host: loads Tovrel.dll the way the host framework does and
// calls its exports, printing what happens.
//
//   tovrel-host <path to Tovrel.dll>      runs the default scenario
#include <windows.h>

#include <cstdio>
#include <string>

#include "plugin_module.h"
#include "text.h"

namespace {

std::string Show(const char* gbk) { return gbk == nullptr ? "(null)" : "\"" + host::GbkToUtf8(gbk) + "\""; }

int RunDefaultScenario(const std::wstring& dllPath) {
  host::PluginModule plugin;
  std::string error;
  if (!plugin.Load(dllPath, error)) {
    host::Print("tovrel-host: " + error + "\n");
    return 1;
  }
  const host::PluginExports& e = plugin.exports();
  host::Print("loaded the plug-in, all ten exports found\n");

  char name[256] = {};
  char description[256] = {};
  const std::string apiTable = "{}";
  const std::int32_t initResult = e.Init(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name)),
                                         static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(description)),
                                         apiTable.c_str());
  host::Print("Init -> " + std::to_string(initResult) + ", name " + Show(name) + ", description " +
              Show(description) + "\n");
  host::Print("GetPluginVersion -> " + Show(e.GetPluginVersion()) + "\n");

  e.Enable();
  host::Print("Enable done\n");

  const std::string bind = host::Utf8ToGbk("#设置主人");
  const std::string hello = host::Utf8ToGbk("你好");
  host::Print("onGroupMsg \"#设置主人\" -> " +
              std::to_string(e.onGroupMsg("", "10001", "20001", "m1", bind.c_str(), "", "", "")) + "\n");
  host::Print("onGroupMsg \"你好\" -> " +
              std::to_string(e.onGroupMsg("", "10001", "20001", "m2", hello.c_str(), "", "", "")) + "\n");
  host::Print("onFriendMsg \"你好\" -> " +
              std::to_string(e.onFriendMsg("", "20001", "m3", hello.c_str(), "", "", "")) + "\n");
  host::Print("onEventMsg -> " + std::to_string(e.onEventMsg("", "", "", "", "", "", "")) + "\n");
  host::Print("onGuildMsg -> " +
              std::to_string(e.onGuildMsg("", "", "", "", "", "", "", "", "", "")) + "\n");

  e.Disable();
  host::Print("Disable done\n");
  e.Uninit();
  host::Print("Uninit done\n");
  plugin.Unload();
  host::Print("unloaded\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    host::Print("usage: tovrel-host <path to Tovrel.dll>\n");
    return 2;
  }
  return RunDefaultScenario(argv[1]);
}
