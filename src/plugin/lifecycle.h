// Load and unload of the library, and the state they make and free.
#pragma once

#include "plugin/plugin_state.h"

namespace tovrel {

// Load-time initialisation: makes the PluginState (its HostApi with an empty
// document, its ConfigDictionary without a table, path code page 936).
void OnLibraryLoad();

// Unload clean-up: frees the PluginState. It runs when the library is really
// unloaded, which is never while a thread of the plug-in's still uses it:
// broadcast workers hold a reference to the module, and the host threads
// that run a command or the settings window hold a pin of it
// (platform/threads.h). When the host unloads the plug-in meanwhile, the
// state stays until the last of them lets go, and this runs on a thread of
// the plug-in's inside its final FreeLibraryAndExitThread, after the last use
// of the state. (Disable and Uninit end the broadcasts first.)
void OnLibraryUnload();

// The state made at load; never null between load and unload.
PluginState* LoadedState();

}  // namespace tovrel
