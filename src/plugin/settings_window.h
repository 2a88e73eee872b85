// The settings window: send mode and Markdown template ID.
#pragma once

#include "plugin/plugin_state.h"

namespace tovrel {

// Shows the modal settings window without an owner; returns when it closes.
void ShowSettingsWindow(PluginState& state);

}  // namespace tovrel
