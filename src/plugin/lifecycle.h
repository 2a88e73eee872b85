// Load and unload of the library, and the state they make and free.
#pragma once

#include "plugin/plugin_state.h"

namespace tovrel {

// Load-time initialisation: makes the PluginState (its HostApi with an empty
// document, its ConfigDictionary without a table, path code page 936).
void OnLibraryLoad();

// Unload clean-up: frees the PluginState.
void OnLibraryUnload();

// The state made at load; never null between load and unload.
PluginState* LoadedState();

}  // namespace tovrel
