// Placeholder until the settings window is built.
#include "plugin/settings_window.h"

namespace tovrel {

void ShowSettingsWindow(PluginState&) {}

}  // namespace tovrel
