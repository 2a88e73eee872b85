// The ten entry points that the host calls, by plain name, stdcall.
//
// Each export copies its text arguments into owned texts (a null pointer is the
// empty text), forwards to its handler and returns the handler's result.
// Nothing escapes into the host: every export catches whatever its handler
// throws and returns its neutral result.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "commands/dispatch.h"
#include "platform/files.h"
#include "platform/guarded.h"
#include "platform/threads.h"
#include "plugin/enable.h"
#include "plugin/lifecycle.h"
#include "plugin/settings_window.h"
#include "plugin/version.h"

namespace tovrel {
namespace {

constexpr const char* kPluginName = "Tovrel";
constexpr const char* kPluginDescription = "向全部群推送主动消息";
constexpr const char* kPluginVersion = TOVREL_VERSION_TEXT;
constexpr size_t kIdentityBufferSize = 256;

std::string Own(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Writes the text with its terminator into a host buffer, at most 256 bytes;
// a longer text is cut and then carries no terminator. A null address is skipped.
void WriteIdentity(std::int32_t address, const std::string& text) {
  auto* buffer = reinterpret_cast<char*>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(address)));
  if (buffer == nullptr) return;
  const size_t n = text.size() + 1 < kIdentityBufferSize ? text.size() + 1 : kIdentityBufferSize;
  std::memcpy(buffer, text.c_str(), n);
}

}  // namespace
}  // namespace tovrel

using tovrel::Guarded;
using tovrel::GuardedVoid;
using tovrel::LoadedState;
using tovrel::Own;

extern "C" {

__declspec(dllexport) std::int32_t
    __stdcall Init(std::int32_t nameBuffer, std::int32_t descriptionBuffer, const char* apiTable) {
  return Guarded<std::int32_t>(0, [&]() -> std::int32_t {
    const std::string table = Own(apiTable);
    tovrel::PluginState* state = LoadedState();
    if (state == nullptr) return 0;
    state->SetIdentity(tovrel::kPluginName, tovrel::kPluginDescription);
    state->SetRunDirectory(tovrel::RunDirectory());
    tovrel::WriteIdentity(nameBuffer, state->Name());
    tovrel::WriteIdentity(descriptionBuffer, state->Description());
    return state->Host().LoadApiTable(table) ? 1 : 0;
  });
}

__declspec(dllexport) void __stdcall Uninit() {
  GuardedVoid([] {
    if (tovrel::PluginState* state = LoadedState()) tovrel::RunUninit(*state);
  });
}

__declspec(dllexport) void __stdcall Setting() {
  GuardedVoid([] {
    // The window's message loop dispatches the host's messages too, and the
    // host may unload the plug-in from one of them: the pin keeps the
    // window's code and the state until the window is closed.
    const tovrel::ModulePin pin = tovrel::PinModule();
    if (tovrel::PluginState* state = LoadedState()) tovrel::ShowSettingsWindow(*state);
  });
}

__declspec(dllexport) void __stdcall Enable() {
  GuardedVoid([] {
    if (tovrel::PluginState* state = LoadedState()) tovrel::RunEnable(*state);
  });
}

__declspec(dllexport) void __stdcall Disable() {
  GuardedVoid([] {
    if (tovrel::PluginState* state = LoadedState()) tovrel::RunDisable(*state);
  });
}

__declspec(dllexport) const char* __stdcall GetPluginVersion() { return tovrel::kPluginVersion; }

__declspec(dllexport) std::int32_t __stdcall onEventMsg(const char* a1, const char* a2, const char* a3, const char* a4,
                                                        const char* a5, const char* a6, const char* a7) {
  // The texts are taken over and dropped: events carry nothing for this plug-in.
  GuardedVoid([&] {
    const std::string texts[] = {Own(a1), Own(a2), Own(a3), Own(a4), Own(a5), Own(a6), Own(a7)};
    (void)texts;
  });
  return 0;
}

__declspec(dllexport) std::int32_t __stdcall onFriendMsg(const char* a1, const char* a2, const char* a3, const char* a4,
                                                         const char* a5, const char* a6, const char* a7) {
  return Guarded<std::int32_t>(0, [&]() -> std::int32_t {
    const tovrel::FriendMessage message{Own(a1), Own(a2), Own(a3), Own(a4), Own(a5), Own(a6), Own(a7)};
    tovrel::PluginState* state = LoadedState();
    return state != nullptr ? tovrel::HandleFriendMessage(*state, message) : 0;
  });
}

__declspec(dllexport) std::int32_t
    __stdcall onGroupMsg(const char* a1, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6,
                         const char* a7, const char* a8) {
  return Guarded<std::int32_t>(0, [&]() -> std::int32_t {
    const tovrel::GroupMessage message{Own(a1), Own(a2), Own(a3), Own(a4), Own(a5), Own(a6), Own(a7), Own(a8)};
    tovrel::PluginState* state = LoadedState();
    return state != nullptr ? tovrel::HandleGroupMessage(*state, message) : 0;
  });
}

__declspec(dllexport) std::int32_t
    __stdcall onGuildMsg(const char* a1, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6,
                         const char* a7, const char* a8, const char* a9, const char* a10) {
  GuardedVoid([&] {
    const std::string texts[] = {Own(a1), Own(a2), Own(a3), Own(a4), Own(a5),
                                 Own(a6), Own(a7), Own(a8), Own(a9), Own(a10)};
    (void)texts;
  });
  return 0;
}

}  // extern "C"
