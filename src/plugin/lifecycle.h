// Load and unload of the library, and the state they make and free.
#pragma once

#include "plugin/plugin_state.h"

namespace tovrel {

// Load-time initialisation: makes the PluginState (its HostApi with an empty
// document, its ConfigDictionary without a table, path code page 936).
void OnLibraryLoad();

// Unload clean-up: frees the PluginState. It runs when the library is really
// unloaded, which is never while a broadcast worker runs: each worker holds a
// reference to the module (platform/threads.h). When the host unloads the
// plug-in while workers still send, the state stays until the last of them
// ends, and this runs on that worker's thread, inside its final
// FreeLibraryAndExitThread, after its last use of the state.
void OnLibraryUnload();

// The state made at load; never null between load and unload.
PluginState* LoadedState();

}  // namespace tovrel
