// The Enable sequence: data folder, configuration dictionary, settings.
#pragma once

#include "plugin/plugin_state.h"

namespace tovrel {

// Creates the data folder, gives the configuration dictionary a new table
// filled from config.ini, and reads the master ID, template ID, send mode and
// the broadcasts' limits. A send mode other than "纯文本", "Markdown" or empty
// reads as plain text and gets one line in the host's log.
// Before Init there is no data folder: the settings then read as empty and no
// file is touched (a bare file name would name a file in the system folder).
void RunEnable(PluginState& state);

// Disable: the configuration dictionary forgets its table.
void RunDisable(PluginState& state);

}  // namespace tovrel
