// The plug-in's state on the system's services: what the DLL runs with.
#include "platform/env.h"
#include "platform/ini.h"
#include "platform/key_derivation.h"
#include "plugin/plugin_state.h"

namespace tovrel {

PluginState::PluginState() : PluginState(SystemIniFiles(), SystemKeyDerivation(), SystemEnv()) {}

}  // namespace tovrel
